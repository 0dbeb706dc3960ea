/*
 * Hands the command line to vmr::run, whose result becomes the exit status.
 */
#include "app/host.h"

int main(int argc, char** argv) { return vmr::run(argc, argv); }
