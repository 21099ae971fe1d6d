// Other ways to turn a key name into its code, to measure check() against.
// Every one answers exactly as check() does; each has the same signature.
#pragma once

namespace bench {

using Lookup = int (*)(const char* name);

int linear_strcmp(const char* name);      // strcmp over the table, in its order
int unordered_map(const char* name);      // std::unordered_map<std::string_view, int>
int binary_search(const char* name);      // sorted array, strcmp
int length_first_byte(const char* name);  // switch on length, then on the first byte
int gperf(const char* name);              // gperf's perfect hash, generated at build time

}  // namespace bench
