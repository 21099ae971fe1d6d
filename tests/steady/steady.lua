-- Calls every one of the 20 functions in turn, each call one event: the
-- tests' table of them (tests/tables/functions.inc) with its example
-- arguments, each press before its release. A warm-up of the same loop
-- opens the connection, binds the keys, lets luajit compile the loop, and
-- lasts long enough for the keymap change that the server reports after the
-- first injected key (it hands its keyboard over to the XTest device) to be
-- taken in; the run that is measured is steady.
--   steady.lua allocations CYCLES   prints "allocations N", the heap
--                                   allocations made during CYCLES cycles
--                                   (needs alloc_counter preloaded)
--   steady.lua writes CYCLES        writes "begin" and "end" to stderr
--                                   around CYCLES cycles, 20 events each
local g = require "_Glimwerk"
local mode, cycles = arg[1], tonumber(arg[2])
local harness = dofile((arg[0]:match("^(.*/)") or "") .. "../lua/harness.lua")

local calls = {}
for _, f in ipairs(harness.presses_first(harness.functions())) do
    calls[#calls + 1] = "g." .. f.name .. "(" .. f.example .. ")"
end
local cycle = assert((loadstring or load)("local g = ...\n" .. table.concat(calls, " ")))

local function run(n)
    for _ = 1, n do
        cycle(g)
    end
end

run(500)
local started = os.clock()
while os.clock() - started < 0.2 do run(50) end
if mode == "allocations" then
    local count = require("alloc_counter").count
    local before = count()
    run(cycles)
    local made = count() - before
    print("allocations " .. made)
else
    io.stderr:write("begin\n")
    run(cycles)
    io.stderr:write("end\n")
end
