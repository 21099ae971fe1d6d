-- The glimwerk module as a script sees it: its 16 names, each a C function,
-- what each returns, and Lua's own argument errors. Runs under any host
-- (lua5.1, luajit, lua5.2-5.4 with a module built for them, the Windows
-- lua.exe) with the module on package.cpath. Without a display nothing
-- reaches a desktop; under Wine the few keys and clicks go to the desktop.

local unpack = unpack or table.unpack

local harness = dofile((arg[0]:match("^(.*[/\\])") or "") .. "harness.lua")
local test, expect_equal = harness.test, harness.expect_equal

local names = {
  "keyDown", "keyUp", "key", "hotkey", "type", "buttonDown", "buttonUp", "click", "scroll",
  "moveTo", "move", "position", "screenSize", "sleep", "releaseAll", "ready",
}

local g = require "glimwerk"

test("require returns the table, which is also the global", function()
  expect_equal(type(g), "table", "type")
  expect_equal(rawget(_G, "glimwerk"), g, "_G.glimwerk")
  expect_equal(package.loaded.glimwerk, g, "package.loaded")
  expect_equal(require "glimwerk", g, "second require")
end)

test("exactly the 16 names, each a C function", function()
  local want = {}
  for _, name in ipairs(names) do
    want[name] = true
    expect_equal(type(g[name]), "function", name)
    expect_equal(debug.getinfo(g[name], "S").what, "C", name .. " kind")
  end
  local count = 0
  for key in pairs(g) do
    count = count + 1
    if not want[key] then error("unexpected entry " .. tostring(key)) end
  end
  expect_equal(count, #names, "number of entries")
end)

-- Valid calls that return nothing.
local quiet = {
  {"keyDown", "shift"}, {"keyUp", "shift"}, {"key", "F24"}, {"hotkey", "ctrl", "f24"},
  {"type", ""}, {"type", "ok", 0}, {"buttonDown", "x1"}, {"buttonUp", "x1"}, {"click", "x2", 2},
  {"scroll", 0}, {"scroll", 0, 0}, {"sleep", 0}, {"sleep", 0.001}, {"releaseAll"},
}

test("the input functions return nothing", function()
  for _, call in ipairs(quiet) do
    expect_equal(select("#", g[call[1]](unpack(call, 2))), 0, call[1])
  end
end)

test("ready() answers true, or false and why", function()
  local ok, why = g.ready()
  expect_equal(type(ok), "boolean", "first result")
  if ok then
    expect_equal(select("#", g.ready()), 1, "results when ready")
  else
    expect_equal(type(why), "string", "the reason")
    if #why == 0 then error("an empty reason") end
  end
end)

-- Two integers, or one nil when the system cannot tell (no display).
local function pair_or_nil(name)
  local results = {n = select("#", g[name]()), g[name]()}
  if results[1] == nil then
    expect_equal(results.n, 1, name .. " results")
  else
    expect_equal(results.n, 2, name .. " results")
    for i = 1, 2 do
      expect_equal(type(results[i]), "number", name .. " result " .. i)
      expect_equal(results[i] % 1, 0, name .. " result " .. i .. " is whole")
    end
  end
  return results
end

test("position() and screenSize() give two integers or nil", function()
  pair_or_nil("position")
  local size = pair_or_nil("screenSize")
  if size[1] then
    if size[1] <= 0 or size[2] <= 0 then error("screenSize " .. size[1] .. "x" .. size[2]) end
  end
end)

test("moveTo(position()) stays where the pointer is", function()
  local x, y = g.position()
  if x then
    g.moveTo(x, y)
    local x2, y2 = g.position()
    expect_equal(x2 .. "," .. y2, x .. "," .. y, "position after moveTo")
  end
end)

local errors = {
  {"keyDown", {}, "bad argument #1 to 'keyDown' (string expected, got no value)"},
  {"keyUp", {"bogus"}, "bad argument #1 to 'keyUp' (unknown key name 'bogus')"},
  {"key", {"LButton"}, "bad argument #1 to 'key' ('LButton' is a mouse button, not a key)"},
  {"hotkey", {"ctrl", "nope"}, "bad argument #2 to 'hotkey' (unknown key name 'nope')"},
  {"hotkey", {}, "bad argument #1 to 'hotkey' (string expected, got no value)"},
  {"type", {{}}, "bad argument #1 to 'type' (string expected, got table)"},
  {"type", {"ab\255"}, "bad argument #1 to 'type' (invalid UTF-8 at byte 3)"},
  {"type", {"a\27"}, "bad argument #1 to 'type' (control character U+001B at byte 2)"},
  {"type", {"a", -1}, "bad argument #2 to 'type' (seconds must be between 0 and 1000000)"},
  {"buttonDown", {"Left"}, "bad argument #1 to 'buttonDown' (invalid option 'Left')"},
  {"buttonUp", {true}, "bad argument #1 to 'buttonUp' (string expected, got boolean)"},
  {"click", {"left", 0}, "bad argument #2 to 'click' (count must be between 1 and 100)"},
  {"scroll", {}, "bad argument #1 to 'scroll' (number expected, got no value)"},
  {"scroll", {1, 10001}, "bad argument #2 to 'scroll' (notches must be between -10000 and 10000)"},
  {"moveTo", {1}, "bad argument #2 to 'moveTo' (number expected, got no value)"},
  {"moveTo", {0 / 0, 1}, "bad argument #1 to 'moveTo' (number expected, got nan)"},
  {"move", {"x", 1}, "bad argument #1 to 'move' (number expected, got string)"},
  {"sleep", {}, "bad argument #1 to 'sleep' (number expected, got no value)"},
  {"sleep", {-1}, "bad argument #1 to 'sleep' (seconds must be between 0 and 1000000)"},
}

local function error_of(code, ...) return harness.error_of("glimwerk", code, ...) end

test("bad arguments raise Lua's standard errors", function()
  for _, row in ipairs(errors) do
    local code = "g." .. row[1] .. "(...)"
    expect_equal(error_of(code, unpack(row[2])), row[3], code)
  end
end)

-- Integers with a fraction: the host's own integer check decides.
local fractions = {{"scroll", {1.5}, 1}, {"click", {"left", 1.5}, 2}, {"moveTo", {0, 0.5}, 2}}

test("a fraction is the host's to cut off or refuse", function()
  harness.expect_fractions("glimwerk", fractions)
  g.releaseAll()
end)

harness.finish()
