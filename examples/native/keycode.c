/* A plain C program that loads the _Glimwerk library and asks its exported
 * check() for the key code of each name on the command line.
 *
 *   keycode LIBRARY NAME...     e.g. keycode ./_Glimwerk.so DELETE F5 NUMPAD0
 *
 * Prints "NAME CODE" per name (254: not a key name). Build it on Linux with
 * `cc -I include examples/native/keycode.c -o keycode` (glibc 2.34 and later
 * have dlopen in libc; older ones need -ldl), for Windows with
 * `i686-w64-mingw32-gcc -I include examples/native/keycode.c -o keycode.exe`. */
#include <stdio.h>

#include "glimwerk.h"

#if defined(_WIN32)
#include <windows.h>

static glimwerk_check_fn load_check(const char* library)
{
    /* lua51.dll, which the DLL imports, must be next to this program or on PATH. */
    HMODULE module = LoadLibraryA(library);
    if (!module) {
        fprintf(stderr, "keycode: LoadLibrary %s failed (error %lu)\n", library, GetLastError());
        return NULL;
    }
    /* Through void *: FARPROC's declared type is not the export's own. */
    return (glimwerk_check_fn)(void*)GetProcAddress(module, "check");
}
#else
#include <dlfcn.h>

static glimwerk_check_fn load_check(const char* library)
{
    /* RTLD_LAZY: the library's Lua symbols come from a Lua host, and this
     * program is none; check() needs none of them. */
    void* module = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "keycode: %s\n", dlerror());
        return NULL;
    }
    glimwerk_check_fn check_fn;
    *(void**)&check_fn = dlsym(module, "check"); /* POSIX's way to get a function pointer */
    return check_fn;
}
#endif

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: keycode LIBRARY NAME...   (LIBRARY: path to %s)\n", GLIMWERK_LIBRARY);
        return 2;
    }
    glimwerk_check_fn check_fn = load_check(argv[1]);
    if (!check_fn) {
        fprintf(stderr, "keycode: no check() in %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i)
        printf("%s %d\n", argv[i], check_fn(argv[i]));
    return 0;
}
