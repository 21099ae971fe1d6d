-- The hook test in two steps:
--   lua.exe hooks.lua drive W H HOST   (a Windows Lua, under hook_recorder, under Wine)
--     makes every call of hook_cases.lua, printing "case NAME" before each row
--   lua5.1 hooks.lua check LOG W H HOST
--     compares hook_recorder's LOG with the rows; last line "N passed, M failed"
-- HOST names the Windows Lua that drove, e.g. "win32/lua5.1" or "win64/luajit".

local mode, a, b, c, d = ...
local here = (arg and arg[0] or ""):match("^(.*[/\\])") or ""
local cases = dofile(here .. "hook_cases.lua")
local hook_log = dofile(here .. "hook_log.lua")

local function drive(width, height, host)
  local g = require "_Glimwerk"
  for _, case in ipairs(cases(width, height, host)) do
    io.write("case ", case[1], "\n")
    io.flush()
    for _, call in ipairs(case[2]) do
      -- Called by name and not as a tail call, so an argument error names
      -- the function in LuaJIT too.
      local invoke = assert(loadstring("local g = ... g." .. call[1] .. "(select(2, ...))"))
      local ok, err = pcall(invoke, g, unpack(call, 2, table.maxn(call)))
      if not ok then
        io.write("error ", tostring(err):gsub("^[^:]*:%d+: ", ""), "\n")
        io.flush()
      end
    end
  end
  io.write("case end\n")
end

local function expected_lines(events)
  local lines = {}
  for i, e in ipairs(events) do
    lines[i] = e:match("^error ") and e or e .. " injected"
  end
  return lines
end

local function check(path, width, height, host)
  local log = hook_log.read(path)
  local tally = hook_log.tally(log, width, height)
  for _, case in ipairs(cases(width, height, host)) do
    tally.events(case[1], expected_lines(case[3]))
  end
  tally.verdict(log.events["end"] and #log.events["end"] == 0 and log.exit == "0",
    "the script ran to its end", "exit " .. tostring(log.exit))
  return tally.finish()
end

if mode == "drive" then
  drive(tonumber(a), tonumber(b), c)
elseif mode == "check" then
  os.exit(check(a, tonumber(b), tonumber(c), d) and 0 or 1)
else
  io.stderr:write("usage: hooks.lua drive W H HOST | hooks.lua check LOG W H HOST\n")
  os.exit(2)
end
