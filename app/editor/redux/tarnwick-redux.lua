-- tarnwick-redux.lua: the Tarnwick editor's handlers for PCSX-Redux.
--
-- They work on stock Redux, started with
--   -webserver -webserver-port 8080 -dofile tarnwick-redux.lua
-- Each handler answers /api/v1/lua/<name>. Redux hands a handler the URL's
-- raw query string (req.urlData.query, still percent-encoded) and passes no
-- request body, so every parameter is in the query string. Redux's web
-- server has no authentication: this file exposes only what the editor
-- needs and gives no way to run arbitrary Lua.
--
--   tw_field       any method  slots                    the field state (six numbers)
--   tw_flags       any method  flags, words             event flag words in hexadecimal
--   tw_warp        POST        slots, chunk, reload     asks the game to warp ("ok" or "busy")
--   tw_place       POST        slots, knight, x, h, z   puts the Knight on a spot ("ok" or "busy")
--   tw_load_state  POST        path                     loads a save state file ("ok" or "nofile")
--   tw_quit        POST                                 saves settings and cards and quits

PCSX.WebServer = PCSX.WebServer or {}
PCSX.WebServer.Handlers = PCSX.WebServer.Handlers or {}
local handlers = PCSX.WebServer.Handlers

local RAM_SIZE = 0x200000
local SLOT_TABLE_SIZE = 12

local SLOTS_TEXT = 'slots= must be the RAM address of the chunk slot table'

local function decode(word)
  word = word:gsub('%+', ' ')
  word = word:gsub('%%(%x%x)', function(hex) return string.char(tonumber(hex, 16)) end)
  return word
end

local function parse_query(query)
  local items = {}
  for item in (query or ''):gmatch('[^&]+') do
    local key, value = item:match('^([^=]+)=(.*)$')
    if key == nil then
      key, value = item:match('^([^=]+)$'), ''
    end
    if key ~= nil then
      items[decode(key)] = decode(value)
    end
  end
  return items
end

local function reply(code, text)
  local reason = code == 200 and 'OK' or 'Bad Request'
  return 'HTTP/1.1 ' .. code .. ' ' .. reason .. '\r\nContent-Type: text/plain\r\nContent-Length: ' .. #text ..
      '\r\n\r\n' .. text
end

local function is_post(req)
  return req.method == 'POST'
end

local function whole(value)
  local n = tonumber(value)
  if n == nil or n ~= n or n == math.huge or n == -math.huge or n ~= math.floor(n) then
    return nil
  end
  return n
end

-- The offset in main RAM of a block of `size` bytes at the address `value`
-- (KUSEG, KSEG0 and KSEG1 all map RAM from 0, repeating every 2 MB).
local function ram_offset(value, size)
  local n = whole(value)
  if n == nil or n < 0 then
    return nil
  end
  local offset = n % RAM_SIZE
  if offset + size > RAM_SIZE then
    return nil
  end
  return offset
end

local function slot_table(query)
  return ram_offset(query.slots, SLOT_TABLE_SIZE)
end

local function u16(bytes, at)
  return bytes[at] + bytes[at + 1] * 256
end

local function put16(bytes, at, value)
  if value < 0 then
    value = value + 65536
  end
  bytes[at] = value % 256
  bytes[at + 1] = math.floor(value / 256)
end

-- No warp waiting, no transition, and every slot empty or loaded.
local function idle(scratch, ram, table_at)
  if scratch[0x51] >= 0x80 or scratch[0xDF] >= 0x80 then
    return false
  end
  for i = 0, 3 do
    if u16(ram, table_at + 2 * i) ~= 0xFFFF and ram[table_at + 8 + i] == 0 then
      return false
    end
  end
  return true
end

local function signed16(value)
  local n = whole(value)
  if n == nil or n < -32768 or n > 32767 then
    return nil
  end
  return n
end

-- The query and the slot table of a POST that writes game memory, or the
-- 400 reply that refuses it.
local function posted_with_slots(req)
  if not is_post(req) then
    return nil, nil, reply(400, 'use POST')
  end
  local query = parse_query(req.urlData.query)
  local table_at = slot_table(query)
  if table_at == nil then
    return nil, nil, reply(400, SLOTS_TEXT)
  end
  return query, table_at, nil
end

handlers.tw_field = function(req)
  local query = parse_query(req.urlData.query)
  local table_at = slot_table(query)
  if table_at == nil then
    return reply(400, SLOTS_TEXT)
  end
  local scratch, ram = PCSX.getScratchPtr(), PCSX.getMemPtr()
  local ids, loaded = {}, {}
  for i = 0, 3 do
    ids[i + 1] = tostring(u16(ram, table_at + 2 * i))
    loaded[i + 1] = tostring(ram[table_at + 8 + i])
  end
  return reply(200, table.concat({tostring(u16(scratch, 0xE8)), table.concat(ids, ','), table.concat(loaded, ','),
                                  tostring(scratch[0x51]), tostring(scratch[0xDF]), tostring(scratch[0x43])}, ' '))
end

handlers.tw_flags = function(req)
  local query = parse_query(req.urlData.query)
  local words = whole(query.words)
  if words == nil or words < 1 or words > 32 then
    return reply(400, 'words= must be 1..32')
  end
  local at = ram_offset(query.flags, 4 * words)
  if at == nil or at % 4 ~= 0 then
    return reply(400, 'flags= must be the word-aligned RAM address of the flags')
  end
  local ram = PCSX.getMemPtr()
  local items = {}
  for w = 0, words - 1 do
    local b = at + 4 * w
    items[#items + 1] = string.format('%02x%02x%02x%02x', ram[b + 3], ram[b + 2], ram[b + 1], ram[b])
  end
  return reply(200, table.concat(items, ' '))
end

handlers.tw_warp = function(req)
  local query, table_at, refused = posted_with_slots(req)
  if refused then
    return refused
  end
  local chunk = whole(query.chunk)
  if chunk == nil or chunk < 0 or chunk > 32767 then
    return reply(400, 'chunk= must be 0..32767')
  end
  local reload = {}
  for piece in (query.reload or ''):gmatch('[^,]+') do
    local id = whole(piece)
    if id == nil or id < 0 or id > 0xFFFE then
      return reply(400, 'reload= must list chunk ids')
    end
    reload[#reload + 1] = id
  end
  local scratch, ram = PCSX.getScratchPtr(), PCSX.getMemPtr()
  if not idle(scratch, ram, table_at) then
    return reply(200, 'busy')
  end
  for _, id in ipairs(reload) do
    local slot_at = table_at + 2 * (id % 4)
    if u16(ram, slot_at) == id then
      put16(ram, slot_at, 0xFFFF)
    end
  end
  scratch[0x50] = chunk % 256
  scratch[0x51] = math.floor(chunk / 256) + 0x80
  return reply(200, 'ok')
end

handlers.tw_place = function(req)
  local query, table_at, refused = posted_with_slots(req)
  if refused then
    return refused
  end
  local knight = ram_offset(query.knight, 6)
  if knight == nil then
    return reply(400, "knight= must be the RAM address of the Knight's struct")
  end
  local x, h, z = signed16(query.x), signed16(query.h), signed16(query.z)
  if x == nil or h == nil or z == nil then
    return reply(400, 'x=, h= and z= must be -32768..32767')
  end
  local scratch, ram = PCSX.getScratchPtr(), PCSX.getMemPtr()
  if not idle(scratch, ram, table_at) then
    return reply(200, 'busy')
  end
  put16(ram, knight, x)
  put16(ram, knight + 2, h)
  put16(ram, knight + 4, z)
  return reply(200, 'ok')
end

handlers.tw_load_state = function(req)
  if not is_post(req) then
    return reply(400, 'use POST')
  end
  local query = parse_query(req.urlData.query)
  local path = query.path
  if path == nil or path == '' then
    return reply(400, 'path= is missing')
  end
  local file = Support.File.open(path)
  if file:failed() then
    return reply(200, 'nofile')
  end
  PCSX.loadSaveState(file)
  file:close()
  return reply(200, 'ok')
end

handlers.tw_quit = function(req)
  if not is_post(req) then
    return reply(400, 'use POST')
  end
  PCSX.quit()
  return reply(200, 'ok')
end

PCSX.log('[tarnwick] tarnwick-redux.lua loaded\n')
