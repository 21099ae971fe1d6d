/* Counts heap allocations in a host process. Preload it (LD_PRELOAD) so that
 * it stands in for the C library's allocator everywhere, and require it as
 * the Lua module "alloc_counter" to read the count: count() is the number of
 * malloc, calloc, realloc and aligned allocations made so far. */
#include <lua.h>
#include <stdatomic.h>
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

/* The C library's own allocator, under the names it exports for this. */
extern void* __libc_malloc(size_t size);                     /* NOLINT(bugprone-reserved-identifier) */
extern void* __libc_calloc(size_t count, size_t size);       /* NOLINT(bugprone-reserved-identifier) */
extern void* __libc_realloc(void* pointer, size_t size);     /* NOLINT(bugprone-reserved-identifier) */
extern void* __libc_memalign(size_t alignment, size_t size); /* NOLINT(bugprone-reserved-identifier) */

static atomic_ulong allocations;

EXPORT void* malloc(size_t size)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_malloc(size);
}

EXPORT void* calloc(size_t count, size_t size)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_calloc(count, size);
}

EXPORT void* realloc(void* pointer, size_t size)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

EXPORT void* memalign(size_t alignment, size_t size)
{
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

EXPORT void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

EXPORT int posix_memalign(void** out, size_t alignment, size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return 12; /* ENOMEM */
    *out = p;
    return 0;
}

static int count(lua_State* L)
{
    lua_pushnumber(L, (lua_Number)atomic_load(&allocations));
    return 1;
}

EXPORT int luaopen_alloc_counter(lua_State* L)
{
    lua_newtable(L);
    lua_pushcfunction(L, count);
    lua_setfield(L, -2, "count");
    return 1;
}
