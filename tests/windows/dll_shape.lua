-- What the DLL file itself must be, read with mingw-w64's objdump: a 32-bit
-- PE DLL exporting exactly check and luaopen__Glimwerk, undecorated, that
-- needs nothing but lua51.dll and Windows' own DLLs and calls user32's
-- real SendInput.
--
--   lua5.1 dll_shape.lua PATH-TO-_Glimwerk.dll [OBJDUMP]

local dll, objdump = ...
objdump = objdump or "i686-w64-mingw32-objdump"

local function run(flags)
  local pipe = assert(io.popen(objdump .. " " .. flags .. " '" .. dll .. "' 2>&1"))
  local text = pipe:read("*a")
  pipe:close()
  return text
end

-- objdump -p -> characteristics, export names, imports by DLL.
local function parse(text)
  local shape = { exports = {}, imports = {}, dlls = {} }
  local section, dll_name
  for line in text:gmatch("[^\n]+") do
    if line:match("^The Import Tables") then
      section = "imports"
    elseif line:match("^The Export Tables") or line:match("^%[Ordinal/Name Pointer%] Table") then
      section = "exports"
    elseif line:match("^%S") and not line:match("^%[") then
      section = line:match("^Characteristics") and "characteristics" or nil
    end
    if section == "characteristics" and line:match("^%s+DLL$") then
      shape.is_dll = true
    elseif section == "imports" then
      local name = line:match("^%s+DLL Name: (%S+)")
      if name then
        dll_name = name:lower()
        shape.dlls[#shape.dlls + 1] = dll_name
        shape.imports[dll_name] = {}
      elseif dll_name then
        local symbol = line:match("^%s+%x+%s+%d+%s+(%S+)$")
        if symbol then shape.imports[dll_name][symbol] = true end
      end
    elseif section == "exports" then
      local symbol = line:match("^%s+%[%s*%d+%] (%S+)$")
      if symbol then shape.exports[#shape.exports + 1] = symbol end
    end
  end
  table.sort(shape.exports)
  table.sort(shape.dlls)
  return shape
end

local header = run("-f")
local shape = parse(run("-p"))

-- Windows' own DLLs that a mingw-w64 build may use; nothing from the
-- compiler's runtime (libgcc_s_*, libstdc++-6, libwinpthread-1).
local system_dlls = { ["kernel32.dll"] = true, ["msvcrt.dll"] = true, ["user32.dll"] = true }

local function imports(dll_name, symbol)
  return function() return shape.imports[dll_name] and shape.imports[dll_name][symbol] end
end

local rows = {
  { "PE32 for i386", function() return header:find("file format pei%-i386") and header:find("architecture: i386") end },
  { "a DLL", function() return shape.is_dll end },
  { "exports exactly check and luaopen__Glimwerk",
    function() return table.concat(shape.exports, " ") == "check luaopen__Glimwerk" end },
  { "links lua51.dll", function() return shape.imports["lua51.dll"] ~= nil end },
  { "imports only lua51.dll and Windows' own DLLs", function()
      for _, name in ipairs(shape.dlls) do
        if name ~= "lua51.dll" and not system_dlls[name] then return false end
      end
      return true
    end },
  { "calls user32's SendInput", imports("user32.dll", "SendInput") },
  { "registers with luaL_openlib", imports("lua51.dll", "luaL_openlib") },
  { "reads arguments with luaL_checkinteger", imports("lua51.dll", "luaL_checkinteger") },
  { "reads arguments with luaL_checklstring", imports("lua51.dll", "luaL_checklstring") },
}

local passed, failed = 0, 0
for _, row in ipairs(rows) do
  if row[2]() then
    passed = passed + 1
  else
    failed = failed + 1
    print("FAIL " .. row[1])
  end
end
if failed > 0 then
  print("  exports: " .. table.concat(shape.exports, " "))
  print("  imported DLLs: " .. table.concat(shape.dlls, " "))
end
print(("%d passed, %d failed"):format(passed, failed))
os.exit(failed == 0 and 0 or 1)
