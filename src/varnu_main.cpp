// The varnu executable: hands the command line to the driver.
#include "installer/main.h"

int main(int argc, char** argv) { Main::entry(argc, argv); }
