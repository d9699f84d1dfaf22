// The render loop is part of the sorvel executable, which no library carries;
// this program compiles it in to test it directly.
#include "cli/renderer.cpp"
