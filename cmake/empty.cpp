// Every symbol of libquarnel comes from the subsystem libraries linked whole into it.
