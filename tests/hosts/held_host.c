/* Closes interpreters that hold keys and buttons down: two interpreters in
 * one process each run a chunk that presses through glimwerk and leaves
 * things down; each lua_close must release what that interpreter pressed,
 * and only that, while the process lives on. */

/* Usage: held_host CHUNK_A CHUNK_B
 *
 * Between steps the host waits for a line on stdin, so that the test can
 * look at the server; it says what it did on stdout first:
 *   ran       both chunks ran, both interpreters open
 *   closed A  the first interpreter is closed
 *   closed B  the second one too
 * then it exits once stdin ends. */

#include "lua_host.h"

static void step(const char* done)
{
    char line[64];
    printf("%s\n", done);
    fflush(stdout);
    if (!fgets(line, sizeof line, stdin))
        exit(0);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fputs("usage: held_host CHUNK_A CHUNK_B\n", stderr);
        return 2;
    }
    lua_State* a = new_interpreter();
    lua_State* b = new_interpreter();
    if (!run_chunk(a, argv[1], NULL, 0, 0) || !run_chunk(b, argv[2], NULL, 0, 0))
        return 1;
    step("ran");
    lua_close(a);
    step("closed A");
    lua_close(b);
    step("closed B");
    return 0;
}
