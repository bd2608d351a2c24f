/*
 * Runs qmtool on the arguments after the program name.
 */
#include "qmtool/subcommands.h"

int main(int argc, char** argv) {
    return qelmar::qmtool::run_qmtool(qelmar::qmtool::Args(argv + 1, argv + argc));
}
