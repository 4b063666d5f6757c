-- A module of the suite, no test file: discovery leaves it out (it calls no test()).
return { answer = 42 }
