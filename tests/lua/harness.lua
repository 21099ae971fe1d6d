-- The few lines every Lua-level test file shares: named tests that count
-- passes and failures, an equality check, the closing summary line, and the
-- tests' one table of the 20 script functions. Loaded with dofile.

local harness = {passed = 0, failed = 0}

function harness.test(name, body)
  local ok, err = pcall(body)
  if ok then
    harness.passed = harness.passed + 1
  else
    harness.failed = harness.failed + 1
    print("FAIL " .. name .. ": " .. tostring(err))
  end
end

function harness.expect_equal(got, want, what)
  if got ~= want then
    error(string.format("%s: got %s, want %s", what, tostring(got), tostring(want)), 2)
  end
end

-- The rows of tests/tables/functions.inc, in the module table's order:
-- {name = "moveAbs", takes = "coordinates", example = "100, 200"}, ...
function harness.functions()
  local here = debug.getinfo(1, "S").source:match("^@(.*[/\\])") or ""
  local rows = {}
  for line in io.lines(here .. "../tables/functions.inc") do
    local name, takes, example = line:match('^FUNCTION%((%w+), (%w+), "([^"]*)"')
    if name then rows[#rows + 1] = {name = name, takes = takes, example = example} end
  end
  assert(#rows == 20, "tests/tables/functions.inc: " .. #rows .. " rows")
  return rows
end

-- The rows again, each release right after its press (the table has funcUp
-- before funcDown), so that calling them in turn leaves nothing down.
function harness.presses_first(rows)
  local by_name, ordered = {}, {}
  for _, f in ipairs(rows) do by_name[f.name] = f end
  for _, f in ipairs(rows) do
    local pair = f.name:match("^(.*)Down$")
    if pair then
      ordered[#ordered + 1] = f
      ordered[#ordered + 1] = assert(by_name[pair .. "Up"], f.name .. " has no release")
    elseif not f.name:match("Up$") then
      ordered[#ordered + 1] = f
    end
  end
  assert(#ordered == #rows, "a release without its press")
  return ordered
end

-- A row's example arguments as values.
function harness.arguments(row)
  return assert((loadstring or load)("return " .. row.example))()
end

-- Calls `code` as a script line would, with `g` the global `module`, so
-- Lua names the function in its message; returns the message without Lua's
-- "chunk:line: " in front.
function harness.error_of(module, code, ...)
  local prefix = "local g = " .. module .. "; "
  local chunk = assert((loadstring or load)(prefix .. code))
  local ok, err = pcall(chunk, ...)
  if ok then error(code .. " raised no error", 2) end
  local where = '[string "' .. prefix .. code .. '"]:1: '
  harness.expect_equal(err:sub(1, #where), where, code .. " location")
  return err:sub(#where + 1)
end

-- Rows {name, args, position} of calls with a fraction where an integer
-- goes. Lua 5.3 brought integers: its own luaL_checkinteger refuses a
-- number with a fraction, where 5.1, LuaJIT and 5.2 cut the fraction off
-- (the call then returns nothing).
function harness.expect_fractions(module, rows)
  local g = _G[module]
  local unpack = unpack or table.unpack
  for _, row in ipairs(rows) do
    local name, args, position = row[1], row[2], row[3]
    local code = "g." .. name .. "(...)"
    if math.type ~= nil then
      harness.expect_equal(harness.error_of(module, code, unpack(args)),
        string.format("bad argument #%d to '%s' (number has no integer representation)", position, name), code)
    else
      harness.expect_equal(select("#", g[name](unpack(args))), 0, code)
    end
  end
end

function harness.finish()
  print(string.format("%d passed, %d failed", harness.passed, harness.failed))
  os.exit(harness.failed == 0 and 0 or 1)
end

return harness
