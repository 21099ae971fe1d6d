-- The LuaLS meta file against the real module: it declares exactly the
-- module's functions, and each with the arguments the module really reads
-- (learned from the module's own argument errors, without a display).
--
--   lua5.1 tests/lua/meta.lua meta/_Glimwerk.lua     (module on package.cpath)

local path = assert(..., "usage: meta.lua META-FILE")
-- The shared test helpers, next to this file (the path may use \ on Windows).
local harness = dofile((arg[0]:match("^(.*[/\\])") or "") .. "harness.lua")
local test = harness.test

local unpack = unpack or table.unpack
local g = require "_Glimwerk"

-- The meta file run as Lua in an empty environment: what it returns.
local function declared_table()
  local file = assert(io.open(path))
  local text = file:read("*a")
  file:close()
  local env = {}
  local chunk
  if setfenv then
    chunk = assert(loadstring(text, "@" .. path))
    setfenv(chunk, env)
  else
    chunk = assert(load(text, "@" .. path, "t", env))
  end
  local result = chunk()
  assert(result == env._Glimwerk, "the file returns a table other than its global _Glimwerk")
  return result
end

-- name -> {{name, type}, ...} from "---@param" lines and the function line.
local function declared_signatures()
  local signatures, params = {}, {}
  for line in io.lines(path) do
    local param, kind = line:match("^%-%-%-@param%s+([%w_]+)%s+(%S+)")
    local name, list = line:match("^function _Glimwerk%.([%w_]+)%((.-)%) end$")
    if param then
      params[#params + 1] = {param, kind}
    elseif name then
      local names = {}
      for word in list:gmatch("[%w_]+") do names[#names + 1] = word end
      for i, word in ipairs(names) do
        if not params[i] or params[i][1] ~= word then
          error(name .. ": argument " .. word .. " has no matching ---@param line")
        end
      end
      if #params ~= #names then error(name .. ": " .. #params .. " ---@param lines for " .. #names .. " arguments") end
      signatures[name] = params
      params = {}
    end
  end
  return signatures
end

-- What the module reads, argument by argument: call with too few arguments
-- and see which position its argument check names and what it expected.
local type_of_expected = {number = "integer", string = "string|number"}
local function real_signature(name)
  local args, signature = {}, {}
  while true do
    local ok, err = pcall(g[name], unpack(args))
    if ok then return signature end
    local position, expected = tostring(err):match("bad argument #(%d+) to '.-' %((%a+) expected")
    assert(tonumber(position) == #args + 1, name .. ": unexpected error " .. tostring(err))
    signature[#signature + 1] = type_of_expected[expected]
    args[#args + 1] = expected == "number" and 0 or ""
  end
end

local function sorted_keys(t)
  local keys = {}
  for key in pairs(t) do keys[#keys + 1] = tostring(key) end
  table.sort(keys)
  return table.concat(keys, " ")
end

test("the file declares exactly the module's functions", function()
  local declared, real = sorted_keys(declared_table()), sorted_keys(g)
  if declared ~= real then error("declared: " .. declared .. "\n      module:   " .. real) end
end)

test("each function's arguments are those the module reads", function()
  local signatures = declared_signatures()
  for name in pairs(g) do
    local declared = {}
    for i, param in ipairs(signatures[name] or {}) do declared[i] = param[2] end
    local want, got = table.concat(real_signature(name), ", "), table.concat(declared, ", ")
    if not signatures[name] then error(name .. " has no function line") end
    if want ~= got then error(string.format("%s: declared (%s), the module reads (%s)", name, got, want)) end
  end
end)

-- The tests' table of the functions (what each reads) against the module.
local reads = {nothing = "", text = "string|number", coordinates = "integer, integer"}
test("the tests' table says what each function reads", function()
  for _, f in ipairs(harness.functions()) do
    local want, got = table.concat(real_signature(f.name), ", "), reads[f.takes]
    if want ~= got then error(string.format("%s: the table says (%s), the module reads (%s)", f.name, got, want)) end
  end
end)

test("every function says what it does", function()
  local described = false
  for line in io.lines(path) do
    local name = line:match("^function _Glimwerk%.([%w_]+)")
    if name and not described then error(name .. " has no description") end
    if name or not line:match("^%-%-%-") then described = false end
    if line:match("^%-%-%- %S") then described = true end
  end
end)

harness.finish()
