// kesto: compares two netlists and reports where they differ.
#include "compare/program/program.h"

int main(int argc, char** argv) { return cpprog::cpmain(argc, argv); }
