-- Item data that both editions hold, each in a form of its own: the
-- patterns of banners and shields, firework rockets and stars, goat horns'
-- sounds, suspicious stews' effects, and the status effects of a player.
-- Read from either edition's item into the item's record and written in
-- the form of the output edition and version; what the output has no form
-- for is reported as left out.
--
-- Record fields: patterns ({code, colour}: the pattern's short code, its
-- dye index, 0 white), base (a shield's dye index), ominous (the raid
-- banner), fireworks ({flight, explosions}), explosion (a firework star's),
-- each explosion {shape (0 small ball to 4 burst), colours and fades
-- (0xRRGGBB each), trail, twinkle}, instrument (a goat horn's, Java name
-- without namespace), stew ({id, duration}: Java effect names, ticks), map
-- (a filled map's own map).
local U = VXL.util
local V = VXL.versions
local D = {}

-- Java 1.13 numbered banner colours as dyes are (0 white); before, on the
-- consoles and on Bedrock 0 is black.
local JAVA_FLAT = V.JAVA_FLAT
local JAVA_GOAT_HORNS = V.JAVA_GOAT_HORNS
local JAVA_NAMED_EFFECTS = V.JAVA_NAMED_EFFECTS

-- Banner patterns: Bedrock's and older Java's short codes <-> the names of
-- Java 1.20.5.
D.patternNames = {
  b = "base", bl = "square_bottom_left", br = "square_bottom_right", tl = "square_top_left",
  tr = "square_top_right", bs = "stripe_bottom", ts = "stripe_top", ls = "stripe_left",
  rs = "stripe_right", cs = "stripe_center", ms = "stripe_middle", drs = "stripe_downright",
  dls = "stripe_downleft", ss = "small_stripes", cr = "cross", sc = "straight_cross",
  bt = "triangle_bottom", tt = "triangle_top", bts = "triangles_bottom", tts = "triangles_top",
  ld = "diagonal_left", rd = "diagonal_up_right", lud = "diagonal_up_left", rud = "diagonal_right",
  mc = "circle", mr = "rhombus", vh = "half_vertical", hh = "half_horizontal",
  vhr = "half_vertical_right", hhb = "half_horizontal_bottom", bo = "border", cbo = "curly_border",
  gra = "gradient", gru = "gradient_up", bri = "bricks", glb = "globe", cre = "creeper",
  sku = "skull", flo = "flower", moj = "mojang", pig = "piglin", flw = "flow", gus = "guster",
}
D.patternCodes = {}
for code, name in pairs(D.patternNames) do D.patternCodes[name] = code end

-- The first version of each edition that draws a pattern; the others are
-- older than every version offered. (Java 1.20.5 and Bedrock 1.20.80 know
-- flow and guster only in worlds that try out the next update: a world of
-- theirs without it cannot hold them.) Console saves draw what Java 1.12
-- draws.
local patternSince = {
  glb = {java = 1952, bedrock = 18010000},     -- globe: Java 1.14, Bedrock 1.18.10
  pig = {java = 2566, bedrock = 16000000},     -- snout: 1.16
  flw = {java = 3953, bedrock = 21000000},     -- flow: 1.21
  gus = {java = 3953, bedrock = 21000000},     -- guster: 1.21
}

-- Whether the pattern `code` is drawn by `version` of Bedrock (`bedrock`)
-- or of Java (a console save's version being Java 1.12's).
function D.patternKnown(code, bedrock, version)
  local since = patternSince[code]
  if since == nil or version == nil then return true end
  return version >= (bedrock and since.bedrock or since.java)
end

-- The version whose patterns are kept in the conversion `context` (nil:
-- `version`'s): as for enchantments, the output version chosen, also in
-- chunks written in an older version's layout (its game upgrades them,
-- patterns and all); a console save's, Java 1.12's.
function D.drawingVersion(context, version)
  if context == nil then return version end
  if context.editionOut == U.CONSOLE then return V.CONSOLE_AS_JAVA end
  local chosen = ConversionTable and ConversionTable:chosenVersion() or 0
  return math.max(chosen, version or context.versionOut)
end

-- The patterns of `list` that the output draws; `lost(code)` is called
-- once for each kind left out.
function D.drawnPatterns(list, bedrock, version, lost)
  if list == nil then return nil end
  local out, named = {}, {}
  for _, p in ipairs(list) do
    if D.patternKnown(p.code, bedrock, version) then
      out[#out + 1] = p
    elseif not named[p.code] then
      named[p.code] = true
      lost(p.code)
    end
  end
  return out
end

-- How a pattern left out is named on the finished page.
function D.patternLoss(code)
  return "banner pattern " .. (D.patternNames[code] or code)
end

-- The raid banner's patterns (dye index per code), which Bedrock draws
-- from its "Type" alone.
local ominousPatterns = {{"mr", 9}, {"bs", 8}, {"cs", 7}, {"bo", 8}, {"ms", 15}, {"hh", 8}, {"mc", 8},
                         {"bo", 15}}
local OMINOUS_NAME = '{"color":"gold","translate":"block.minecraft.ominous_banner"}'

-- Firework colours of the sixteen dyes (by dye index, 0 white): a Java
-- firework keeps these colours, Bedrock the dye (numbered 15 - index).
local dyeRgb = {0xF0F0F0, 0xEB8844, 0xC354CD, 0x6689D3, 0xDECF2A, 0x41CD34, 0xD88198, 0x434343,
                0xABABAB, 0x287697, 0x7B2FBE, 0x253192, 0x51301A, 0x3B511A, 0xB3312C, 0x1E1B1B}
local function dyeOfRgb(rgb)
  return U.nearestColour(rgb, dyeRgb) - 1
end

local shapes = {[0] = "small_ball", "large_ball", "star", "creeper", "burst"}
local shapeNumbers = {}
for n, s in pairs(shapes) do shapeNumbers[s] = n end

-- Goat horns: Bedrock numbers the sounds by the item's data value.
local instruments = {[0] = "ponder_goat_horn", "sing_goat_horn", "seek_goat_horn", "feel_goat_horn",
                     "admire_goat_horn", "call_goat_horn", "yearn_goat_horn", "dream_goat_horn"}
local instrumentNumbers = {}
for n, s in pairs(instruments) do instrumentNumbers[s] = n end

-- Suspicious stews: Bedrock numbers them by the flower (the item's data
-- value), Java lists the effect and its time in ticks (the times of Java
-- 1.20.5's own stews).
local stews = {[0] = {"night_vision", 100}, {"jump_boost", 120}, {"weakness", 180}, {"blindness", 160},
               {"poison", 240}, {"saturation", 7}, {"saturation", 7}, {"fire_resistance", 80},
               {"regeneration", 160}, {"wither", 160}, {"night_vision", 100}}
local stewOfEffect = {}
for n = #stews, 0, -1 do stewOfEffect[stews[n][1]] = n end

-- Status effects: Java's numbers (before 1.20.2) and Bedrock's, by Java
-- name. Each edition lacks a few of the other's.
local javaEffectNames = {"speed", "slowness", "haste", "mining_fatigue", "strength", "instant_health",
                         "instant_damage", "jump_boost", "nausea", "regeneration", "resistance",
                         "fire_resistance", "water_breathing", "invisibility", "blindness", "night_vision",
                         "hunger", "weakness", "poison", "wither", "health_boost", "absorption", "saturation",
                         "glowing", "levitation", "luck", "unluck", "slow_falling", "conduit_power",
                         "dolphins_grace", "bad_omen", "hero_of_the_village", "darkness"}
local bedrockEffectNames = {"speed", "slowness", "haste", "mining_fatigue", "strength", "instant_health",
                            "instant_damage", "jump_boost", "nausea", "regeneration", "resistance",
                            "fire_resistance", "water_breathing", "invisibility", "blindness", "night_vision",
                            "hunger", "weakness", "poison", "wither", "health_boost", "absorption", "saturation",
                            "levitation", "fatal_poison", "conduit_power", "slow_falling", "bad_omen",
                            "hero_of_the_village", "darkness"}
local javaEffectNumbers, bedrockEffectNumbers = {}, {}
for i, n in ipairs(javaEffectNames) do javaEffectNumbers[n] = i end
for i, n in ipairs(bedrockEffectNames) do bedrockEffectNumbers[n] = i end
-- Bedrock's fatal poison is poison that may kill: Java's poison.
local javaOfBedrockEffect = {fatal_poison = "poison"}

-- Data an item of the record `r` loses in the output: reported once per
-- item and kind.
function D.lost(r, kind)
  local lost = r.dataLost
  if lost == nil then lost = {}; r.dataLost = lost end
  if lost[kind] then return end
  lost[kind] = true
  U.detailDropped(kind)
end

-- The kind of item data a name (either edition's, without namespace)
-- carries: "banner", "shield", "rocket", "star", "horn", "stew", or nil.
local kinds = {shield = "shield", firework_rocket = "rocket", fireworks = "rocket", firework_star = "star",
               firework_charge = "star", fireworkscharge = "star", goat_horn = "horn", suspicious_stew = "stew"}
function D.kindOf(name)
  if name == nil then return nil end
  name = string.lower(U.bare(name))
  if string.find(name, "banner$") and not string.find(name, "pattern") then return "banner" end
  return kinds[name]
end

-- The numbers of an int array, a byte array or a list of numbers (an
-- array's size counts its bytes).
local function numbersOf(t)
  local out = {}
  if t == nil then return out end
  if t.type == TYPE.INT_ARRAY then
    for i = 0, t.size // 4 - 1 do out[#out + 1] = t:getInt(i * 4) end
  elseif t.type == TYPE.BYTE_ARRAY then
    for i = 0, t.size - 1 do out[#out + 1] = t:getByte(i) end
  elseif t.type == TYPE.LIST then
    for _, c in ipairs(U.children(t)) do
      if type(c.value) == "number" then out[#out + 1] = c.value end
    end
  end
  return out
end

local function intArray(parent, name, values)
  local a = TagIntArray.new(name)
  for _, v in ipairs(values) do a:appendInt(v & 0xFFFFFFFF) end
  return U.put(parent, a)
end

local function byteArray(parent, name, values)
  local a = TagByteArray.new(name)
  for _, v in ipairs(values) do a:appendByte(v & 0xFF) end
  return U.put(parent, a)
end

local function compoundOf(c, name)
  local t = U.get(c, name)
  if t ~= nil and t.type == TYPE.COMPOUND then return t end
  return nil
end

-- ---------------------------------------------------------------- reading

-- A list of patterns: Java 1.20.5's {pattern, color} by name, or
-- {Pattern, Color} by code and number (numbered as the base colour where
-- `inverted`).
local function readPatterns(list, inverted)
  local out = {}
  for _, p in ipairs(U.children(list)) do
    local code, colour = U.val(p, "Pattern"), U.val(p, "Color")
    if code == nil then
      local name = U.val(p, "pattern")
      code = type(name) == "string" and D.patternCodes[U.bare(name)] or nil
      colour = U.dyeIndex[U.val(p, "color", "white")]
    elseif type(colour) == "number" and inverted then
      colour = 15 - colour
    end
    if type(code) == "string" and type(colour) == "number" and colour >= 0 and colour <= 15 then
      out[#out + 1] = {code = code, colour = colour}
    end
  end
  return out
end

-- An explosion: Java 1.20.5's names, older Java's or Bedrock's.
local function readExplosion(e, bedrock)
  if e == nil or e.type ~= TYPE.COMPOUND then return nil end
  local x = {}
  if bedrock then
    x.shape = U.val(e, "FireworkType", 0)
    x.colours, x.fades = {}, {}
    for _, d in ipairs(numbersOf(U.get(e, "FireworkColor"))) do x.colours[#x.colours + 1] = dyeRgb[16 - (d & 15)] end
    for _, d in ipairs(numbersOf(U.get(e, "FireworkFade"))) do x.fades[#x.fades + 1] = dyeRgb[16 - (d & 15)] end
    x.trail = U.val(e, "FireworkTrail", 0) ~= 0
    x.twinkle = U.val(e, "FireworkFlicker", 0) ~= 0
  elseif U.get(e, "shape") ~= nil or U.get(e, "colors") ~= nil then
    x.shape = shapeNumbers[U.val(e, "shape", "small_ball")] or 0
    x.colours, x.fades = numbersOf(U.get(e, "colors")), numbersOf(U.get(e, "fade_colors"))
    x.trail = U.val(e, "has_trail", 0) ~= 0
    x.twinkle = U.val(e, "has_twinkle", 0) ~= 0
  else
    x.shape = U.val(e, "Type", 0)
    x.colours, x.fades = numbersOf(U.get(e, "Colors")), numbersOf(U.get(e, "FadeColors"))
    x.trail = U.val(e, "Trail", 0) ~= 0
    x.twinkle = U.val(e, "Flicker", 0) ~= 0
  end
  if type(x.shape) ~= "number" or x.shape < 0 or x.shape > 4 then x.shape = 0 end
  for i, c in ipairs(x.colours) do x.colours[i] = c & 0xFFFFFF end
  for i, c in ipairs(x.fades) do x.fades[i] = c & 0xFFFFFF end
  return x
end

local function readFireworks(f, bedrock)
  if f == nil or f.type ~= TYPE.COMPOUND then return nil end
  local out = {explosions = {}}
  out.flight = U.val(f, bedrock and "Flight" or "flight_duration") or U.val(f, "Flight", 1)
  local list = U.get(f, "Explosions") or U.get(f, "explosions")
  for _, e in ipairs(U.children(list)) do
    local x = readExplosion(e, bedrock)
    if x then out.explosions[#out.explosions + 1] = x end
  end
  return out
end

local function readStew(list)
  local out = {}
  for _, e in ipairs(U.children(list)) do
    local id = U.val(e, "id")
    if type(id) == "number" then id = javaEffectNames[id] end
    if id == nil then id = javaEffectNames[U.val(e, "EffectId", -1)] end
    local duration = U.val(e, "duration") or U.val(e, "EffectDuration", 160)
    if type(id) == "string" then out[#out + 1] = {id = U.bare(id), duration = duration} end
  end
  return out
end

-- Java 1.20.5's components of an item into the record `r`.
function D.readJavaComponents(comps, r)
  local patterns = U.get(comps, "minecraft:banner_patterns")
  if patterns then r.patterns = readPatterns(patterns, false) end
  local base = U.val(comps, "minecraft:base_color")
  if type(base) == "string" then r.base = U.dyeIndex[base] end
  local name = U.val(comps, "minecraft:item_name")
  if type(name) == "string" and string.find(name, "ominous_banner", 1, true) then r.ominous = true end
  r.fireworks = readFireworks(U.get(comps, "minecraft:fireworks"), false)
  r.explosion = readExplosion(U.get(comps, "minecraft:firework_explosion"), false)
  local horn = U.val(comps, "minecraft:instrument")
  if type(horn) == "string" then r.instrument = U.bare(horn) end
  local stew = U.get(comps, "minecraft:suspicious_stew_effects")
  if stew then r.stew = readStew(stew) end
  if U.get(comps, "minecraft:map_id") ~= nil then r.map = true end
end

-- An item's "tag" of Java `version` (or a console save's, `version` then
-- being Java 1.12's) into the record `r`, whose id is `id`.
function D.readJavaTag(tag, r, id, version)
  local inverted = version < JAVA_FLAT
  local be = compoundOf(tag, "BlockEntityTag")
  if be then
    local patterns = U.get(be, "Patterns")
    if patterns then r.patterns = readPatterns(patterns, inverted) end
    local base = U.val(be, "Base")
    if type(base) == "number" and D.kindOf(id) == "shield" then r.base = inverted and 15 - base or base end
  end
  -- The raid banner is named by its translation key: its kind, not a name
  -- of the player's.
  local name = U.val(compoundOf(tag, "display"), "Name")
  if type(name) == "string" and string.find(name, "ominous_banner", 1, true) then r.ominous, r.name = true, nil end
  r.fireworks = readFireworks(U.get(tag, "Fireworks"), false)
  r.explosion = readExplosion(U.get(tag, "Explosion"), false)
  local horn = U.val(tag, "instrument")
  if type(horn) == "string" then r.instrument = U.bare(horn) end
  local stew = U.get(tag, "effects") or U.get(tag, "Effects")
  if stew and D.kindOf(id) == "stew" then r.stew = readStew(stew) end
end

-- A Bedrock item (its bare name, data value and tag) into the record `r`.
-- Returns the data value left for the item's own kind (0 where it named
-- the data).
function D.readBedrock(tag, r, name, meta)
  local kind = D.kindOf(name)
  if tag ~= nil then
    local patterns = U.get(tag, "Patterns")
    if patterns then r.patterns = readPatterns(patterns, true) end
    local base = U.val(tag, "Base")
    if type(base) == "number" and kind == "shield" then r.base = 15 - base end
    if kind == "banner" and U.val(tag, "Type", 0) == 1 then r.ominous = true end
    r.fireworks = readFireworks(U.get(tag, "Fireworks"), true)
    r.explosion = readExplosion(U.get(tag, "FireworksItem"), true)
  end
  if kind == "horn" then
    r.instrument = instruments[meta] or instruments[0]
    return 0
  elseif kind == "stew" then
    local s = stews[meta] or stews[0]
    r.stew = {{id = s[1], duration = s[2]}}
    return 0
  elseif kind == "star" then
    return 0
  end
  return meta
end

-- ---------------------------------------------------------------- writing

local function ominousList()
  local out = {}
  for _, p in ipairs(ominousPatterns) do out[#out + 1] = {code = p[1], colour = p[2]} end
  return out
end

-- The patterns of the record, the raid banner's where it has none of its
-- own.
local function patternsOf(r, bedrock, version)
  if (r.patterns == nil or #r.patterns == 0) and r.ominous then return ominousList() end
  return D.drawnPatterns(r.patterns, bedrock, version, function(code) D.lost(r, D.patternLoss(code)) end)
end

local function javaExplosion(c, x, components)
  if components then
    U.str(c, "shape", shapes[x.shape] or "small_ball")
    if #x.colours > 0 then intArray(c, "colors", x.colours) end
    if #x.fades > 0 then intArray(c, "fade_colors", x.fades) end
    if x.trail then U.byte(c, "has_trail", 1) end
    if x.twinkle then U.byte(c, "has_twinkle", 1) end
  else
    U.byte(c, "Type", x.shape)
    intArray(c, "Colors", x.colours)
    intArray(c, "FadeColors", x.fades)
    U.byte(c, "Trail", x.trail)
    U.byte(c, "Flicker", x.twinkle)
  end
  return c
end

local function bedrockExplosion(c, x)
  local colours, fades = {}, {}
  for _, rgb in ipairs(x.colours) do colours[#colours + 1] = 15 - dyeOfRgb(rgb) end
  for _, rgb in ipairs(x.fades) do fades[#fades + 1] = 15 - dyeOfRgb(rgb) end
  byteArray(c, "FireworkColor", colours)
  byteArray(c, "FireworkFade", fades)
  U.byte(c, "FireworkFlicker", x.twinkle)
  U.byte(c, "FireworkTrail", x.trail)
  U.byte(c, "FireworkType", x.shape)
  return c
end

-- The record's data as the components of an item of the Java name `id`
-- for Java `version` (1.20.5 or later); `comps()` gives the components
-- compound, made on first use.
function D.writeJavaComponents(r, id, version, comps)
  local kind = D.kindOf(id)
  local patterns = (kind == "banner" or kind == "shield") and patternsOf(r, false, version)
  if patterns and #patterns > 0 and (kind == "banner" or kind == "shield") then
    local l = U.list(comps(), "minecraft:banner_patterns")
    for _, p in ipairs(patterns) do
      local c = TagCompound.new("")
      U.str(c, "pattern", "minecraft:" .. (D.patternNames[p.code] or "base"))
      U.str(c, "color", U.dyes[p.colour + 1] or "white")
      l:addChild(c)
    end
  end
  if r.base and kind == "shield" then U.str(comps(), "minecraft:base_color", U.dyes[r.base + 1] or "white") end
  if r.ominous and kind == "banner" then
    U.str(comps(), "minecraft:item_name", OMINOUS_NAME)
    U.compound(comps(), "minecraft:hide_additional_tooltip")
  end
  if r.fireworks and kind == "rocket" then
    local f = U.compound(comps(), "minecraft:fireworks")
    U.byte(f, "flight_duration", r.fireworks.flight)
    if #r.fireworks.explosions > 0 then
      local l = U.list(f, "explosions")
      for _, x in ipairs(r.fireworks.explosions) do l:addChild(javaExplosion(TagCompound.new(""), x, true)) end
    end
  end
  if r.explosion and kind == "star" then
    javaExplosion(U.compound(comps(), "minecraft:firework_explosion"), r.explosion, true)
  end
  if r.instrument and kind == "horn" then U.str(comps(), "minecraft:instrument", U.ns(r.instrument)) end
  if r.stew and kind == "stew" then
    local l = U.list(comps(), "minecraft:suspicious_stew_effects")
    for _, e in ipairs(r.stew) do
      local c = TagCompound.new("")
      U.str(c, "id", U.ns(e.id))
      U.int(c, "duration", e.duration)
      l:addChild(c)
    end
  end
end

-- The list `key` of patterns in `holder` (each pattern's code by
-- `codeOf`) without those that `version` of its edition does not draw,
-- each kind left out counted against the record `r`; `change(pattern)`
-- may alter each pattern kept. The list stays as it was where nothing
-- changes.
local function keepDrawnIn(holder, key, codeOf, bedrock, version, r, change)
  local list = U.get(holder, key)
  if list == nil or list.type ~= TYPE.LIST then return end
  local kept, dropped = {}, false
  for _, p in ipairs(U.children(list)) do
    local code = p.type == TYPE.COMPOUND and codeOf(p) or nil
    if type(code) == "string" and not D.patternKnown(code, bedrock, version) then
      D.lost(r, D.patternLoss(code))
      dropped = true
    else
      local c = p:clone()
      if change and c.type == TYPE.COMPOUND then change(c) end
      kept[#kept + 1] = c
    end
  end
  if not dropped and change == nil then return end
  local out = TagList.new(key)
  for _, c in ipairs(kept) do out:addChild(c) end
  U.put(holder, out)
end

-- A kept "tag" of a banner or shield named `id` (the record `r`'s item),
-- written by Java `versionIn`: the patterns and base colour of its
-- BlockEntityTag `box` as Java `versionOut` numbers them (the numbering
-- turned over with 1.13), without the patterns that `drawnBy` (that
-- version where nil) does not draw.
function D.retagJava(box, id, versionIn, versionOut, r, drawnBy)
  local kind = D.kindOf(id)
  if kind ~= "banner" and kind ~= "shield" then return end
  local turned = (versionIn < JAVA_FLAT) ~= (versionOut < JAVA_FLAT)
  local base = U.val(box, "Base")
  if turned and type(base) == "number" then U.int(box, "Base", 15 - base) end
  keepDrawnIn(box, "Patterns", function(p) return U.val(p, "Pattern") end, false, drawnBy or versionOut, r,
              function(c)
                local colour = U.val(c, "Color")
                if turned and type(colour) == "number" then U.int(c, "Color", 15 - colour) end
              end)
end

-- An item copied whole into another version of its own edition and layout
-- (`c`, a Bedrock item where `bedrock`, else a Java item with components):
-- the patterns of a banner or shield that `version` does not draw are left
-- out (counted against the record `r`).
function D.keepDrawn(c, bedrock, version, r)
  local id = U.val(c, bedrock and "Name" or "id")
  local kind = type(id) == "string" and D.kindOf(id) or nil
  if kind ~= "banner" and kind ~= "shield" then return end
  if bedrock then
    local tag = compoundOf(c, "tag")
    if tag then keepDrawnIn(tag, "Patterns", function(p) return U.val(p, "Pattern") end, true, version, r) end
  else
    local comps = compoundOf(c, "components")
    if comps then
      keepDrawnIn(comps, "minecraft:banner_patterns", function(p)
        local name = U.val(p, "pattern")
        return type(name) == "string" and D.patternCodes[U.bare(name)] or nil
      end, false, version, r)
    end
  end
end

-- The record's data in the "tag" of an item of Java `version` (a console
-- save's: Java 1.12's) named `id` (the version's name); `tag()` gives the
-- tag, made on first use; `drawnBy` the version whose patterns are kept
-- (`version`'s where nil).
function D.writeJavaTag(r, id, version, tag, drawnBy)
  local kind = D.kindOf(id)
  local inverted = version < JAVA_FLAT
  local patterns = (kind == "banner" or kind == "shield") and patternsOf(r, false, drawnBy or version)
  if (patterns and #patterns > 0 and (kind == "banner" or kind == "shield")) or (r.base and kind == "shield") then
    local be = U.compound(tag(), "BlockEntityTag")
    if r.base and kind == "shield" then U.int(be, "Base", inverted and 15 - r.base or r.base) end
    if patterns and #patterns > 0 then
      local l = U.list(be, "Patterns")
      for _, p in ipairs(patterns) do
        local c = TagCompound.new("")
        U.str(c, "Pattern", p.code)
        U.int(c, "Color", inverted and 15 - p.colour or p.colour)
        l:addChild(c)
      end
    end
  end
  if r.ominous and kind == "banner" and not inverted then
    local display = U.get(tag(), "display")
    if display == nil or display.type ~= TYPE.COMPOUND then display = U.compound(tag(), "display") end
    U.str(display, "Name", OMINOUS_NAME)
    U.int(tag(), "HideFlags", 32)
  end
  if r.fireworks and kind == "rocket" then
    local f = U.compound(tag(), "Fireworks")
    U.byte(f, "Flight", r.fireworks.flight)
    local l = U.list(f, "Explosions")
    for _, x in ipairs(r.fireworks.explosions) do l:addChild(javaExplosion(TagCompound.new(""), x, false)) end
  end
  if r.explosion and kind == "star" then javaExplosion(U.compound(tag(), "Explosion"), r.explosion, false) end
  if r.instrument and kind == "horn" and version >= JAVA_GOAT_HORNS then
    U.str(tag(), "instrument", U.ns(r.instrument))
  end
  if r.stew and kind == "stew" then
    local named = version >= JAVA_NAMED_EFFECTS
    local l = U.list(tag(), named and "effects" or "Effects")
    for _, e in ipairs(r.stew) do
      local number = javaEffectNumbers[e.id]
      if named or number then
        local c = TagCompound.new("")
        if named then
          U.str(c, "id", U.ns(e.id))
          U.int(c, "duration", e.duration)
        else
          U.byte(c, "EffectId", number)
          U.int(c, "EffectDuration", e.duration)
        end
        l:addChild(c)
      else
        D.lost(r, "stew effect " .. e.id)
      end
    end
  end
end

-- The record's data on a Bedrock item named `name` (the output's name)
-- whose data value is `aux`; `tag()` gives the item's tag, made on first
-- use; `version` is the Bedrock version written (nil: any). Returns the
-- data value to write.
function D.writeBedrock(r, name, aux, tag, version)
  local kind = D.kindOf(name)
  local patterns = (kind == "banner" or kind == "shield")
                   and D.drawnPatterns(r.patterns, true, version, function(code) D.lost(r, D.patternLoss(code)) end)
  if patterns and #patterns > 0 and (kind == "banner" or kind == "shield") then
    local l = U.list(tag(), "Patterns")
    for _, p in ipairs(patterns) do
      local c = TagCompound.new("")
      U.int(c, "Color", 15 - p.colour)
      U.str(c, "Pattern", p.code)
      l:addChild(c)
    end
  end
  if r.base and kind == "shield" then U.int(tag(), "Base", 15 - r.base) end
  if r.ominous and kind == "banner" then U.int(tag(), "Type", 1) end
  if r.fireworks and kind == "rocket" then
    local f = U.compound(tag(), "Fireworks")
    local l = U.list(f, "Explosions")
    for _, x in ipairs(r.fireworks.explosions) do l:addChild(bedrockExplosion(TagCompound.new(""), x)) end
    U.byte(f, "Flight", r.fireworks.flight)
  end
  if r.explosion and kind == "star" then
    bedrockExplosion(U.compound(tag(), "FireworksItem"), r.explosion)
    local first = r.explosion.colours[1]
    if first then
      U.int(tag(), "customColor", U.signed32(0xFF000000 | first))
      aux = 15 - dyeOfRgb(first)
    end
  end
  if r.instrument and kind == "horn" then
    local n = instrumentNumbers[r.instrument]
    if n then aux = n else D.lost(r, "goat horn sound " .. r.instrument) end
  end
  if r.stew and kind == "stew" then
    -- One flower gives one effect: the first that a flower gives.
    local n
    for _, e in ipairs(r.stew) do n = n or stewOfEffect[e.id] end
    if n then aux = n end
    local kept = n and stews[n][1]
    for _, e in ipairs(r.stew) do
      if e.id ~= kept then D.lost(r, "stew effect " .. e.id) end
    end
  end
  return aux
end

-- ---------------------------------------------------------------- status effects

-- A player's status effects -> {id (Java name), amplifier, duration,
-- ambient, particles, icon}. Java before 1.20.2 and Bedrock number them.
function D.readEffects(p, bedrock)
  local out = {}
  local list = U.get(p, "active_effects") or U.get(p, "ActiveEffects")
  for _, e in ipairs(U.children(list)) do
    local id = U.val(e, "id")
    if type(id) == "string" then
      id = U.bare(id)
    else
      local n = U.val(e, "Id", -1)
      id = bedrock and bedrockEffectNames[n] or javaEffectNames[n]
      if bedrock and id then id = javaOfBedrockEffect[id] or id end
    end
    if id then
      out[#out + 1] = {
        id = id,
        amplifier = U.val(e, "amplifier") or U.val(e, "Amplifier", 0),
        duration = U.val(e, "duration") or U.val(e, "Duration", 0),
        ambient = (U.val(e, "ambient") or U.val(e, "Ambient", 0)) ~= 0,
        particles = (U.val(e, "show_particles") or U.val(e, "ShowParticles", 1)) ~= 0,
        icon = (U.val(e, "show_icon") or U.val(e, "ShowIcon", 1)) ~= 0,
      }
    end
  end
  return out
end

-- Status effects as the list `name` of `p`, each under the field names
-- `f` (id, amplifier, duration, ambient, particles) with its id by
-- `idOf(Java name)` (a number or a name; nil: the output has no such
-- effect, reported) and what `more(compound, effect)` adds.
local function writeEffects(p, name, effects, f, idOf, more)
  if #effects == 0 then return end
  local l = U.list(p, name)
  for _, e in ipairs(effects) do
    local id = idOf(e.id)
    if id then
      local c = TagCompound.new("")
      if type(id) == "string" then U.str(c, f[1], id) else U.byte(c, f[1], id) end
      U.byte(c, f[2], e.amplifier)
      U.int(c, f[3], e.duration)
      U.byte(c, f[4], e.ambient)
      U.byte(c, f[5], e.particles)
      more(c, e)
      l:addChild(c)
    else
      U.detailDropped("status effect " .. e.id)
    end
  end
end

local NUMBERED_EFFECT = {"Id", "Amplifier", "Duration", "Ambient", "ShowParticles"}
local NAMED_EFFECT = {"id", "amplifier", "duration", "ambient", "show_particles"}

-- A player's status effects as Java `version` (a console save's: Java
-- 1.12's) keeps them.
function D.writeJavaEffects(p, effects, version)
  if version >= JAVA_NAMED_EFFECTS then
    writeEffects(p, "active_effects", effects, NAMED_EFFECT, U.ns, function(c, e) U.byte(c, "show_icon", e.icon) end)
  else
    writeEffects(p, "ActiveEffects", effects, NUMBERED_EFFECT, function(id) return javaEffectNumbers[id] end,
                 function(c, e) U.byte(c, "ShowIcon", e.icon) end)
  end
end

-- The same as Bedrock keeps them: one time per difficulty, all the same.
function D.writeBedrockEffects(p, effects)
  writeEffects(p, "ActiveEffects", effects, NUMBERED_EFFECT, function(id) return bedrockEffectNumbers[id] end,
               function(c, e)
                 for _, d in ipairs({"DurationEasy", "DurationNormal", "DurationHard"}) do U.int(c, d, e.duration) end
                 U.byte(c, "DisplayOnScreenTextureAnimation", 0)
               end)
end

return D
