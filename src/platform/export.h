// The library's two exports are marked here and nowhere else; everything
// else is hidden.
#pragma once

#if defined(_WIN32)
#define GLIMWERK_EXPORT extern "C" __declspec(dllexport)
#else
#define GLIMWERK_EXPORT extern "C" __attribute__((visibility("default")))
#endif
