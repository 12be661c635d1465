// VANTO: engineering rules check of one netlist.
#include "rules/rules.h"

int main(int argc, char** argv) { return rules::rcmain(argc, argv); }
