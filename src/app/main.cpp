/*
 * Hands program_entry's result to end_runtime, which runs the end routines.
 */
#include "gui_runtime.h"
#include "program_entry.h"

int main(int argc, char** argv) {
    end_runtime(program_entry(argc, argv));
}
