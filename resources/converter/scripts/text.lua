-- Text components: Java stores names, sign lines and book pages as JSON
-- text; Bedrock stores plain text.
local T = {}

-- A small JSON reader (enough for text components): returns the value or
-- nil on malformed input.
local function decode(s)
  local pos = 1
  local value
  local function ws()
    pos = string.find(s, "[^ \t\r\n]", pos) or (#s + 1)
  end
  local function str()
    pos = pos + 1
    local out = {}
    while pos <= #s do
      local ch = string.sub(s, pos, pos)
      if ch == '"' then
        pos = pos + 1
        return table.concat(out)
      elseif ch == "\\" then
        local e = string.sub(s, pos + 1, pos + 1)
        if e == "u" then
          local code = tonumber(string.sub(s, pos + 2, pos + 5), 16) or 63
          out[#out + 1] = utf8.char(code)
          pos = pos + 6
        else
          local map = {n = "\n", t = "\t", r = "\r", b = "\b", f = "\f"}
          out[#out + 1] = map[e] or e
          pos = pos + 2
        end
      else
        out[#out + 1] = ch
        pos = pos + 1
      end
    end
    return nil
  end
  function value()
    ws()
    local ch = string.sub(s, pos, pos)
    if ch == '"' then
      return str()
    elseif ch == "{" then
      local obj = {}
      pos = pos + 1
      ws()
      if string.sub(s, pos, pos) == "}" then pos = pos + 1 return obj end
      while pos <= #s do
        ws()
        if string.sub(s, pos, pos) ~= '"' then return nil end
        local k = str()
        ws()
        if string.sub(s, pos, pos) ~= ":" then return nil end
        pos = pos + 1
        obj[k] = value()
        ws()
        local c = string.sub(s, pos, pos)
        pos = pos + 1
        if c == "}" then return obj end
        if c ~= "," then return nil end
      end
      return nil
    elseif ch == "[" then
      local arr = {}
      pos = pos + 1
      ws()
      if string.sub(s, pos, pos) == "]" then pos = pos + 1 return arr end
      while pos <= #s do
        arr[#arr + 1] = value()
        ws()
        local c = string.sub(s, pos, pos)
        pos = pos + 1
        if c == "]" then return arr end
        if c ~= "," then return nil end
      end
      return nil
    else
      local lit = string.match(s, "^[%w%.%-+]+", pos)
      if lit == nil then return nil end
      pos = pos + #lit
      if lit == "true" then return true elseif lit == "false" then return false
      elseif lit == "null" then return nil end
      return tonumber(lit)
    end
  end
  local ok, v = pcall(value)
  if ok then return v end
  return nil
end

local function flatten(v, out)
  if type(v) == "string" then
    out[#out + 1] = v
  elseif type(v) == "number" or type(v) == "boolean" then
    out[#out + 1] = tostring(v)
  elseif type(v) == "table" then
    if v.text ~= nil then flatten(v.text, out) end
    if v.translate ~= nil and v.text == nil then out[#out + 1] = tostring(v.translate) end
    if v[1] ~= nil then
      for _, part in ipairs(v) do flatten(part, out) end
    end
    if v.extra ~= nil then
      for _, part in ipairs(v.extra) do flatten(part, out) end
    end
  end
end

-- JSON text -> plain text. Text that is not JSON (old signs) is plain.
function T.plain(json)
  if json == nil or json == "" then return "" end
  local first = string.sub(json, 1, 1)
  if first ~= '"' and first ~= "{" and first ~= "[" then return json end
  local v = decode(json)
  if v == nil then return json end
  local out = {}
  flatten(v, out)
  return table.concat(out)
end

local function quote(s)
  s = string.gsub(s, '[%c"\\]', function(c)
    if c == '"' then return '\\"' elseif c == "\\" then return "\\\\"
    elseif c == "\n" then return "\\n" elseif c == "\t" then return "\\t" end
    return string.format("\\u%04x", string.byte(c))
  end)
  return '"' .. s .. '"'
end
T.quote = quote

-- Plain text -> JSON text.
function T.json(plain)
  if plain == nil or plain == "" then return '""' end
  return '{"text":' .. quote(plain) .. '}'
end

T.decode = decode
return T
