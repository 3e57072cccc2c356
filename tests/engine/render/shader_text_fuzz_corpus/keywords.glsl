  #version 330
// #version 100
#pragma tq frob("a  b")
uniform mat4 m;