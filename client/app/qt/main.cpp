/*
 * Starts the client and returns VantleMain's result as exit status.
 */
#include "client/app/qt/ClientProgram.h"

int main(int argc, char** argv) {
    return client::VantleMain(argc, argv);
}
