-- The module as a script sees it: the 20 names, the table require returns,
-- no results from any call, and Lua's own argument errors. Runs under any
-- host (lua5.1, luajit, the Windows lua.exe; lua5.2, 5.3 and 5.4 with a module
-- built for them) with the module on package.cpath; without a display nothing
-- reaches the desktop.

local unpack = unpack or table.unpack

-- The shared test helpers, next to this file (the path may use \ on Windows).
local harness = dofile((arg[0]:match("^(.*[/\\])") or "") .. "harness.lua")
local test, expect_equal = harness.test, harness.expect_equal

local functions = harness.functions()

local g = require "_Glimwerk"

test("require returns a table", function()
  expect_equal(type(g), "table", "type")
end)

test("the global is the same table", function()
  expect_equal(rawget(_G, "_Glimwerk"), g, "_G._Glimwerk")
  expect_equal(package.loaded["_Glimwerk"], g, "package.loaded")
  expect_equal(require "_Glimwerk", g, "second require")
end)

test("exactly the 20 names, each a C function", function()
  local want = {}
  for _, f in ipairs(functions) do
    want[f.name] = true
    expect_equal(type(g[f.name]), "function", f.name)
    expect_equal(debug.getinfo(g[f.name], "S").what, "C", f.name .. " kind")
  end
  local count = 0
  for key in pairs(g) do
    count = count + 1
    if not want[key] then error("unexpected entry " .. tostring(key)) end
  end
  expect_equal(count, 20, "number of entries")
end)

-- Every function with its row's example arguments must return nothing (on
-- a desktop, as under Wine, nothing stays down).
test("no function returns a value", function()
  for _, f in ipairs(harness.presses_first(functions)) do
    expect_equal(select("#", g[f.name](harness.arguments(f))), 0, f.name .. "(" .. f.example .. ")")
  end
  -- Characters that inject nothing return nothing too.
  expect_equal(select("#", g.keyDown("")), 0, "keyDown('')")
  expect_equal(select("#", g.keyUp("\200")), 0, "keyUp('\\200')")
end)

local errors = {
  {"moveAbs", {1}, "bad argument #2 to 'moveAbs' (number expected, got no value)"},
  {"moveAbs", {}, "bad argument #1 to 'moveAbs' (number expected, got no value)"},
  {"moveRel", {"up", 1}, "bad argument #1 to 'moveRel' (number expected, got string)"},
  {"moveRel", {1, {}}, "bad argument #2 to 'moveRel' (number expected, got table)"},
  {"keyDown", {}, "bad argument #1 to 'keyDown' (string expected, got no value)"},
  {"keyUp", {true}, "bad argument #1 to 'keyUp' (string expected, got boolean)"},
  {"shiftDown", {}, "bad argument #1 to 'shiftDown' (string expected, got no value)"},
  {"shiftUp", {n = 1}, "bad argument #1 to 'shiftUp' (string expected, got nil)"},
  {"funcDown", {{}}, "bad argument #1 to 'funcDown' (string expected, got table)"},
  {"funcUp", {}, "bad argument #1 to 'funcUp' (string expected, got no value)"},
}

local function error_of(code, ...) return harness.error_of("_Glimwerk", code, ...) end

test("bad arguments raise Lua's standard errors", function()
  for _, row in ipairs(errors) do
    local name, args, message = row[1], row[2], row[3]
    local code = "g." .. name .. "(...)"
    expect_equal(error_of(code, unpack(args, 1, args.n or #args)), message, code)
  end
end)

-- Numbers with a fraction: the host's own integer check decides.
local fractions = {
  {"moveAbs", {1.5, 2}, 1},
  {"moveRel", {-3, 0.25}, 2},
  {"moveAbs", {"7.5", 1}, 1},
}

test("a fraction is the host's to cut off or refuse", function()
  harness.expect_fractions("_Glimwerk", fractions)
  -- A float with no fraction is an integer everywhere.
  expect_equal(select("#", g.moveAbs(2.0, "3")), 0, "moveAbs(2.0, '3')")
end)

test("a method-style call makes the table the bad self", function()
  expect_equal(error_of("g:moveAbs(5)"),
    "calling 'moveAbs' on bad self (number expected, got table)", "message")
end)

-- A fresh require, with `global` as the global _Glimwerk beforehand; puts
-- the loaded module back afterwards.
local function require_with_global(global)
  package.loaded["_Glimwerk"] = nil
  _G._Glimwerk = global
  local ok, result = pcall(require, "_Glimwerk")
  local seen_global = rawget(_G, "_Glimwerk")
  _G._Glimwerk = g
  package.loaded["_Glimwerk"] = g
  return ok, result, seen_global
end

test("a global _Glimwerk that is not a table stops require", function()
  local ok, err = require_with_global(42)
  expect_equal(ok, false, "raised")
  if not tostring(err):find("name conflict for module '_Glimwerk'", 1, true) then
    error("message: " .. tostring(err))
  end
end)

test("a global _Glimwerk table is filled and returned", function()
  local mine = {mine = true}
  local ok, result, seen_global = require_with_global(mine)
  expect_equal(ok, true, "loaded")
  expect_equal(result, mine, "require's result")
  expect_equal(seen_global, mine, "the global")
  expect_equal(mine.mine, true, "its own entry")
  expect_equal(type(mine.moveAbs), "function", "moveAbs")
end)

harness.finish()
