/*
 * Hands the command line to FetchwellMain, whose result becomes the exit status.
 */
#include "navigator/app/FetchwellProgram.h"

int main(int argc, char** argv) {
    return navigator::FetchwellMain(argc, argv);
}
