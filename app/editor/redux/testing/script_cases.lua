-- Runs the handler script against a stand-in of the emulator's Lua side
-- (main RAM and scratchpad as byte buffers, a file opener, quit and log)
-- and checks each handler's replies. Usage: luajit script_cases.lua SCRIPT
-- Prints one line per failed case and closes with "N passed, M failed".

local ffi = require('ffi')

local ram = ffi.new('uint8_t[?]', 0x200000)
local scratch = ffi.new('uint8_t[?]', 0x400)
local quits, loads, logged = 0, {}, {}

PCSX = {
  getMemPtr = function() return ram end,
  getScratchPtr = function() return scratch end,
  loadSaveState = function(file) loads[#loads + 1] = file.path end,
  quit = function() quits = quits + 1 end,
  log = function(text) logged[#logged + 1] = text end,
}
Support = {
  File = {
    open = function(path)
      local file = {path = path, closed = false}
      function file:failed() return path:find('missing', 1, true) ~= nil end
      function file:close() self.closed = true end
      return file
    end,
  },
}

dofile(arg[1])
local handlers = PCSX.WebServer.Handlers

local passed, failed = 0, 0
local function check(name, got, want)
  if got == want then
    passed = passed + 1
  else
    failed = failed + 1
    print(string.format('%s: got %q, want %q', name, tostring(got), tostring(want)))
  end
end

local function call(name, method, query)
  return handlers[name]({method = method, urlData = {query = query}})
end

local function ok(text)
  return 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: ' .. #text .. '\r\n\r\n' .. text
end
local function bad(text)
  return 'HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: ' .. #text .. '\r\n\r\n' .. text
end

local SLOTS = 0x1CE800
local function set_slots(ids, loaded)
  for i = 0, 3 do
    ram[SLOTS + 2 * i] = ids[i + 1] % 256
    ram[SLOTS + 2 * i + 1] = math.floor(ids[i + 1] / 256)
    ram[SLOTS + 8 + i] = loaded[i + 1]
  end
end
local function field_state(cur, mode)
  scratch[0xE8] = cur % 256
  scratch[0xE9] = math.floor(cur / 256)
  scratch[0x51] = 0
  scratch[0xDF] = 0
  scratch[0x43] = mode
end

check('loaded line', logged[1], '[tarnwick] tarnwick-redux.lua loaded\n')

-- The field state, with the slot table given three ways.
set_slots({36, 37, 38, 39}, {1, 1, 1, 1})
field_state(39, 1)
for _, slots in ipairs({'0x801CE800', '2149378048', '0x001CE800', '0x801ce800', '0x%38%301CE800'}) do
  check('tw_field slots=' .. slots, call('tw_field', 'HTTP_GET', 'slots=' .. slots), ok('39 36,37,38,39 1,1,1,1 0 0 1'))
end
check('tw_field any method', call('tw_field', 'POST', 'slots=0x801CE800'), ok('39 36,37,38,39 1,1,1,1 0 0 1'))
for _, query in ipairs({'', 'slots=', 'slots=x', 'slots=-1', 'slots=1.5', 'slots=0x801FFFF8', 'slots'}) do
  check('tw_field ' .. query, call('tw_field', 'HTTP_GET', query), bad('slots= must be the RAM address of the chunk slot table'))
end
scratch[0x51] = 0x81
scratch[0xDF] = 0x80
check('tw_field bytes', call('tw_field', 'HTTP_GET', 'slots=0x801CE800'), ok('39 36,37,38,39 1,1,1,1 129 128 1'))
field_state(39, 1)

-- Flags: little-endian words, highest byte first.
local FLAGS = 0x1CE810
for i = 0, 127 do ram[FLAGS + i] = i end
check('tw_flags 2', call('tw_flags', 'HTTP_GET', 'flags=0x801CE810&words=2'), ok('03020100 07060504'))
local reply32 = call('tw_flags', 'HTTP_GET', 'flags=0x801CE810&words=32')
check('tw_flags 32 words', #reply32:match('\r\n\r\n(.*)$'), 32 * 8 + 31)
check('tw_flags 0 words', call('tw_flags', 'HTTP_GET', 'flags=0x801CE810&words=0'), bad('words= must be 1..32'))
check('tw_flags 33 words', call('tw_flags', 'HTTP_GET', 'flags=0x801CE810&words=33'), bad('words= must be 1..32'))
check('tw_flags no words', call('tw_flags', 'HTTP_GET', 'flags=0x801CE810'), bad('words= must be 1..32'))
check('tw_flags unaligned', call('tw_flags', 'HTTP_GET', 'flags=0x801CE812&words=1'),
      bad('flags= must be the word-aligned RAM address of the flags'))
check('tw_flags past RAM', call('tw_flags', 'HTTP_GET', 'flags=0x801FFFFC&words=2'),
      bad('flags= must be the word-aligned RAM address of the flags'))

-- Warp.
check('tw_warp GET', call('tw_warp', 'HTTP_GET', 'slots=0x801CE800&chunk=40'), bad('use POST'))
check('tw_warp no slots', call('tw_warp', 'POST', 'chunk=40'), bad('slots= must be the RAM address of the chunk slot table'))
check('tw_warp chunk', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=32768'), bad('chunk= must be 0..32767'))
check('tw_warp reload 65535', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=40&reload=65535'),
      bad('reload= must list chunk ids'))
check('tw_warp reload x', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=40&reload=1,x'), bad('reload= must list chunk ids'))
check('tw_warp no writes after a refusal', scratch[0x51], 0)
set_slots({36, 13, 38, 39}, {1, 1, 1, 1})
check('tw_warp reload 12,,13', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=300&reload=12,,13'), ok('ok'))
check('tw_warp slot 1 emptied', ram[SLOTS + 2] + ram[SLOTS + 3] * 256, 0xFFFF)
check('tw_warp slot 0 kept', ram[SLOTS], 36)
check('tw_warp low byte', scratch[0x50], 300 % 256)
check('tw_warp high byte', scratch[0x51], 1 + 0x80)
check('tw_warp busy while waiting', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=40'), ok('busy'))
scratch[0x51] = 0
set_slots({36, 37, 38, 39}, {1, 0, 1, 1})
check('tw_warp busy while loading', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=40'), ok('busy'))
set_slots({36, 0xFFFF, 38, 39}, {1, 0, 1, 1})
check('tw_warp an empty slot is idle', call('tw_warp', 'POST', 'slots=0x801CE800&chunk=40'), ok('ok'))
scratch[0x51] = 0

-- Place.
local KNIGHT = 0x146600
check('tw_place GET', call('tw_place', 'HTTP_GET', 'slots=0x801CE800&knight=0x80146600&x=1&h=2&z=3'), bad('use POST'))
check('tw_place knight', call('tw_place', 'POST', 'slots=0x801CE800&x=1&h=2&z=3'),
      bad("knight= must be the RAM address of the Knight's struct"))
check('tw_place range', call('tw_place', 'POST', 'slots=0x801CE800&knight=0x80146600&x=32768&h=2&z=3'),
      bad('x=, h= and z= must be -32768..32767'))
check('tw_place missing z', call('tw_place', 'POST', 'slots=0x801CE800&knight=0x80146600&x=1&h=2'),
      bad('x=, h= and z= must be -32768..32767'))
check('tw_place', call('tw_place', 'POST', 'slots=0x801CE800&knight=0x80146600&x=-1&h=-32768&z=%2B258'), ok('ok'))
check('tw_place x low', ram[KNIGHT], 0xFF)
check('tw_place x high', ram[KNIGHT + 1], 0xFF)
check('tw_place h', ram[KNIGHT + 2] + ram[KNIGHT + 3] * 256, 0x8000)
check('tw_place z', ram[KNIGHT + 4] + ram[KNIGHT + 5] * 256, 258)
scratch[0xDF] = 0x80
check('tw_place busy', call('tw_place', 'POST', 'slots=0x801CE800&knight=0x80146600&x=5&h=0&z=0'), ok('busy'))
check('tw_place busy writes nothing', ram[KNIGHT], 0xFF)
scratch[0xDF] = 0

-- Loading a state and quitting.
check('tw_load_state GET', call('tw_load_state', 'HTTP_GET', 'path=/a'), bad('use POST'))
check('tw_load_state no path', call('tw_load_state', 'POST', 'path='), bad('path= is missing'))
check('tw_load_state missing file', call('tw_load_state', 'POST', 'path=/missing.raw'), ok('nofile'))
check('tw_load_state', call('tw_load_state', 'POST', 'path=C%3A%5Ca%20b.raw'), ok('ok'))
check('tw_load_state path decoded', loads[1], 'C:\\a b.raw')
check('tw_load_state plus is a space', (call('tw_load_state', 'POST', 'path=a+b%25') and loads[2]), 'a b%')
check('tw_quit GET', call('tw_quit', 'HTTP_GET', ''), bad('use POST'))
check('tw_quit', call('tw_quit', 'POST', nil), ok('ok'))
check('tw_quit quits', quits, 1)

-- The query: later keys win, a key alone has an empty value.
check('later key wins', call('tw_flags', 'HTTP_GET', 'words=40&flags=0x801CE810&words=1'), ok('03020100'))
check('key alone', call('tw_load_state', 'POST', 'path'), bad('path= is missing'))

print(string.format('%d passed, %d failed', passed, failed))
os.exit(failed == 0 and 0 or 1)
