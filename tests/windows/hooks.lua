-- The hook test in two steps:
--   lua.exe hooks.lua drive W H HOST   (a Windows Lua, under hook_recorder, under Wine)
--     makes every call of hook_cases.lua, printing "case NAME" before each row
--   lua5.1 hooks.lua check LOG W H HOST
--     compares hook_recorder's LOG with the rows; last line "N passed, M failed"
-- HOST names the Windows Lua that drove, e.g. "win32/lua5.1" or "win64/luajit".

local mode, a, b, c, d = ...
local here = (arg and arg[0] or ""):match("^(.*[/\\])") or ""
local cases = dofile(here .. "hook_cases.lua")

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

-- LOG -> screen size, exit code, and the events after each "case" marker.
local function read_log(path)
  local log = { events = {}, order = {}, before = {} }
  local current = log.before
  for line in io.lines(path) do
    line = line:gsub("\r$", "")
    local name = line:match("^out case (.*)$")
    if name then
      current = {}
      log.events[name] = current
      log.order[#log.order + 1] = name
    elseif line:match("^screen ") then
      log.screen = line:sub(8)
    elseif line:match("^exit ") then
      log.exit = line:sub(6)
    else
      current[#current + 1] = line:gsub("^out ", "")
    end
  end
  return log
end

local function expected_lines(events)
  local lines = {}
  for i, e in ipairs(events) do
    lines[i] = e:match("^error ") and e or e .. " injected"
  end
  return lines
end

local function check(path, width, height, host)
  local log = read_log(path)
  local passed, failed = 0, 0
  local function verdict(ok, name, detail)
    if ok then
      passed = passed + 1
    else
      failed = failed + 1
      print("FAIL " .. name .. (detail and ("\n  " .. detail) or ""))
    end
  end
  local function show(list) return "{" .. table.concat(list, ", ") .. "}" end

  verdict(log.screen == width .. " " .. height, "the system's screen is the X screen",
    "screen " .. tostring(log.screen) .. ", expected " .. width .. " " .. height)
  verdict(#log.before == 0, "no events before the first call", show(log.before))
  local rows = cases(width, height, host)
  for _, case in ipairs(rows) do
    local got = log.events[case[1]]
    local want = expected_lines(case[3])
    local ok = got ~= nil and #got == #want
    for i = 1, ok and #want or 0 do ok = ok and got[i] == want[i] end
    verdict(ok, case[1], got and ("got " .. show(got) .. "\n  expected " .. show(want)) or "never ran")
  end
  verdict(log.events["end"] and #log.events["end"] == 0 and log.exit == "0",
    "the script ran to its end", "exit " .. tostring(log.exit))
  print(("%d passed, %d failed"):format(passed, failed))
  return failed == 0
end

if mode == "drive" then
  drive(tonumber(a), tonumber(b), c)
elseif mode == "check" then
  os.exit(check(a, tonumber(b), tonumber(c), d) and 0 or 1)
else
  io.stderr:write("usage: hooks.lua drive W H HOST | hooks.lua check LOG W H HOST\n")
  os.exit(2)
end
