-- meta/glimwerk.lua against the real module: it declares exactly the
-- module's functions, each argument the module reads at its position with
-- its type and whether it may be left out, no argument the module does not
-- read, and results only where the module gives some. The module's own
-- argument errors tell, without a display.
--
--   lua5.1 tests/lua/glimwerk_meta.lua meta/glimwerk.lua   (module on package.cpath)

local path = assert(..., "usage: glimwerk_meta.lua META-FILE")
local harness = dofile((arg[0]:match("^(.*[/\\])") or "") .. "harness.lua")
local test, expect_equal = harness.test, harness.expect_equal

local unpack = unpack or table.unpack
local g = require "glimwerk"

-- What Lua's argument check says it expected, and a value that passes, for
-- each declared type.
local kinds = {
  integer = {"number", 1},
  number = {"number", 0},
  string = {"string", ""},
  ["glimwerk.Key"] = {"string", "f24"},
  ["glimwerk.Button"] = {"string", "left"},
}

-- name -> {params = {{name, type, optional}, ...}, results = n, described = bool}
local function declarations()
  local functions, params, results, described = {}, {}, 0, false
  for line in io.lines(path) do
    local param, kind = line:match("^%-%-%-@param%s+(%S+)%s+(%S+)")
    local name, list = line:match("^function glimwerk%.([%w_]+)%((.-)%) end$")
    if param then
      local optional = param:sub(-1) == "?"
      params[#params + 1] = {optional and param:sub(1, -2) or param, kind, optional}
    elseif line:match("^%-%-%-@return") then
      results = results + 1
    elseif name then
      local words = {}
      for word in list:gmatch("[%w_.]+") do words[#words + 1] = word end
      expect_equal(table.concat(words, ","), (function()
        local declared = {}
        for i, p in ipairs(params) do declared[i] = p[1] end
        return table.concat(declared, ",")
      end)(), name .. ": arguments against its ---@param lines")
      functions[name] = {params = params, results = results, described = described}
      params, results, described = {}, 0, false
    elseif line:match("^%-%-%- %S") then
      described = true
    end
  end
  return functions
end

local declared = declarations()

-- The message without the function's name: Lua 5.1 says '?' for a function
-- called through pcall, 5.2 and later find it in package.loaded.
local function call_error(f, ...)
  local ok, err = pcall(f, ...)
  return not ok and (tostring(err):gsub("^(bad argument #%d+ to )'[^']*'", "%1'?'")) or nil
end

test("the file declares exactly the module's functions", function()
  for name in pairs(g) do
    if not declared[name] then error(name .. " is not declared") end
  end
  for name in pairs(declared) do
    if not g[name] then error(name .. " is declared but not in the module") end
  end
end)

test("every function says what it does", function()
  for name, d in pairs(declared) do
    if not d.described then error(name .. " has no description") end
  end
end)

test("each argument is read where it is declared, with its type", function()
  for name, d in pairs(declared) do
    local samples = {}
    for i, p in ipairs(d.params) do
      local kind = kinds[p[2]] or error(name .. ": no sample for type " .. p[2])
      -- A table where the argument goes: the module's check names it.
      local args = {unpack(samples, 1, i - 1)}
      args[i] = {}
      expect_equal(call_error(g[name], unpack(args, 1, i)),
        ("bad argument #%d to '?' (%s expected, got table)"):format(i, kind[1]), name .. " argument " .. p[1])
      -- Left out: fine when optional, else the check says so.
      local missing = call_error(g[name], unpack(samples, 1, i - 1))
      expect_equal(missing, not (p[3] or p[1] == "...") and
        ("bad argument #%d to '?' (%s expected, got no value)"):format(i, kind[1]) or nil,
        name .. " without " .. p[1])
      samples[i] = kind[2]
    end
    local last = d.params[#d.params]
    if not (last and last[1] == "...") then
      local args = {unpack(samples, 1, #d.params)}
      args[#d.params + 1] = {}
      expect_equal(call_error(g[name], unpack(args, 1, #d.params + 1)), nil, name .. " with one argument more")
    end
  end
end)

test("results are declared where the module gives some", function()
  for name, d in pairs(declared) do
    if d.results == 0 then
      local samples = {}
      for i, p in ipairs(d.params) do samples[i] = kinds[p[2]][2] end
      expect_equal(select("#", g[name](unpack(samples, 1, #d.params))), 0, name .. " results")
    end
  end
  g.releaseAll()
end)

harness.finish()
