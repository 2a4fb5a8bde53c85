/*
 * Hands the arguments to run and returns its result as exit status.
 */
#include "run.hpp"

int main(int argc, char** argv) { return mw::host::run(argc, argv); }
