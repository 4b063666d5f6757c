return { text = "helper one" }
