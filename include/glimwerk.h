/* glimwerk.h: the native side of the _Glimwerk library, for C and C++
 * programs that load it and call its one plain export, check().
 * examples/native/keycode.c shows the whole route on Linux and Windows. */
#ifndef GLIMWERK_H
#define GLIMWERK_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define GLIMWERK_CALL __cdecl
#define GLIMWERK_LIBRARY "_Glimwerk.dll"
#else
#define GLIMWERK_CALL
#define GLIMWERK_LIBRARY "_Glimwerk.so"
#endif

/* What check() answers for a name it does not accept. */
#define GLIMWERK_UNKNOWN_KEY 254

/* Turns a Windows virtual-key name without its VK_ prefix ("DELETE", "F5",
 * "NUMPAD0", "OEM_1"; 110 names, exact and case-sensitive) into its key code,
 * 1..253; any other name, the empty string and NULL give 254. Reads only
 * `name`, keeps nothing, allocates nothing; safe from any number of threads.
 * The symbol is exported by name, undecorated, with C linkage (cdecl on
 * Windows), so it is found with dlsym() or GetProcAddress() as "check". */
int GLIMWERK_CALL check(const char* name);

/* The type to cast the looked-up symbol to. */
typedef int(GLIMWERK_CALL* glimwerk_check_fn)(const char* name);

/* Loading the library from a program that is not a Lua host:
 * - Linux: _Glimwerk.so leaves Lua's C API to the interpreter that loads it,
 *   so those symbols are unresolved in any other program. Open it with
 *   dlopen(path, RTLD_LAZY): check() calls none of them, and lazy binding
 *   never resolves them. RTLD_NOW (or LD_BIND_NOW in the environment) fails
 *   with "undefined symbol: lua_...".
 * - Windows: _Glimwerk.dll imports lua51.dll, which LoadLibrary() must find
 *   (next to the program, or on PATH); no Lua state is needed for check(). */

#ifdef __cplusplus
}
#endif

#endif /* GLIMWERK_H */
