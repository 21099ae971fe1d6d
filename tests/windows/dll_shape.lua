-- What the DLL file itself must be, read with the ABI's mingw-w64 objdump:
-- a PE32 (32-bit) or PE32+ (64-bit) DLL exporting exactly check and
-- luaopen__Glimwerk, undecorated, that needs nothing but lua51.dll and
-- Windows' own DLLs, calls user32's real SendInput, and imports from
-- lua51.dll only what the Lua host's lua51.dll exports.
--
--   lua5.1 dll_shape.lua PATH-TO-_Glimwerk.dll win32|win64 PATH-TO-HOST-lua51.dll

local dll, abi, host_lua = ...

-- One row per ABI: objdump, the file format and architecture it reports.
local abis = {
  win32 = { objdump = "i686-w64-mingw32-objdump", kind = "PE32 for i386", format = "pei-i386", arch = "i386" },
  win64 = { objdump = "x86_64-w64-mingw32-objdump", kind = "PE32+ for x86-64", format = "pei-x86-64",
            arch = "i386:x86-64" },
}
local target = abis[abi] or error("ABI must be win32 or win64, not " .. tostring(abi))

local function run(flags, file)
  local pipe = assert(io.popen(target.objdump .. " " .. flags .. " '" .. (file or dll) .. "' 2>&1"))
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
local host = parse(run("-p", host_lua))
local host_exports = {}
for _, name in ipairs(host.exports) do host_exports[name] = true end

-- What the DLL takes from lua51.dll and the host's lua51.dll lacks.
local function missing_in_host()
  local missing = {}
  for symbol in pairs(shape.imports["lua51.dll"] or {}) do
    if not host_exports[symbol] then missing[#missing + 1] = symbol end
  end
  table.sort(missing)
  return missing
end

-- Windows' own DLLs that a mingw-w64 build may use; nothing from the
-- compiler's runtime (libgcc_s_*, libstdc++-6, libwinpthread-1).
local system_dlls = { ["kernel32.dll"] = true, ["msvcrt.dll"] = true, ["user32.dll"] = true }

local function imports(dll_name, symbol)
  return function() return shape.imports[dll_name] and shape.imports[dll_name][symbol] end
end

local rows = {
  { target.kind, function()
      return header:match("file format (%S+)") == target.format and header:match("architecture: ([^,]+)") == target.arch
    end },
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
  { "the host's lua51.dll exports everything the DLL imports from it", function()
      return #host.exports > 0 and #missing_in_host() == 0
    end },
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
  print("  " .. header:gsub("\n+$", ""):gsub("\n", "\n  "))
  print("  missing in " .. host_lua .. ": " .. table.concat(missing_in_host(), " "))
end
print(("%d passed, %d failed"):format(passed, failed))
os.exit(failed == 0 and 0 or 1)
