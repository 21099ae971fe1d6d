/* Loads and unloads the module CYCLES times in one process: each cycle a new
 * interpreter runs CHUNK (which requires the module and makes its calls) and
 * is closed, which unloads the module. Prints what the process holds. */

/* Usage: lifetime_host CYCLES WARMUP CHUNK   (CHUNK gets the cycle number)
 *
 * Output, one line each:
 *   at CYCLE fds N threads N rss_kb N   before the first cycle, after the
 *                                       WARMUP-th and after the last
 *   cycles N loaded N unmapped N        cycles run; in how many the module
 *                                       was mapped before the close, and in
 *                                       how many it was gone after it
 */

#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include "lua_host.h"

static int entries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    for (struct dirent* entry; (entry = readdir(dir));)
        if (entry->d_name[0] != '.')
            count++;
    closedir(dir);
    return count;
}

static long resident_kb(void)
{
    long pages = -1, resident = -1;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm) {
        if (fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = -1;
        fclose(statm);
    }
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

static int module_mapped(void)
{
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    char line[4096];
    int found = 0;
    while (!found && fgets(line, sizeof line, maps))
        found = strstr(line, "/_Glimwerk.so") != NULL;
    fclose(maps);
    return found;
}

/* The descriptor opendir() holds while counting is not counted. */
static void snapshot(long cycle)
{
    printf("at %ld fds %d threads %d rss_kb %ld\n", cycle, entries("/proc/self/fd") - 1,
           entries("/proc/self/task"), resident_kb());
    fflush(stdout);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: lifetime_host CYCLES WARMUP CHUNK\n", stderr);
        return 2;
    }
    const long cycles = strtol(argv[1], NULL, 10), warmup = strtol(argv[2], NULL, 10);
    const char* chunk = argv[3];
    long loaded = 0, unmapped = 0;
    snapshot(0);
    for (long cycle = 1; cycle <= cycles; cycle++) {
        lua_State* L = new_interpreter();
        const lua_Integer number = cycle;
        const int ok = run_chunk(L, chunk, &number, 1, 0);
        loaded += module_mapped() == 1;
        lua_close(L);
        unmapped += module_mapped() == 0;
        if (!ok)
            return 1;
        if (cycle == warmup || cycle == cycles)
            snapshot(cycle);
    }
    printf("cycles %ld loaded %ld unmapped %ld\n", cycles, loaded, unmapped);
    fflush(stdout); /* a sanitizer report at exit ends the process without flushing */
    return 0;
}
