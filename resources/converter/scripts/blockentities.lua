-- Block entities ("TileEntities" of the chunk compound): each is read from
-- the input edition into its kind (the Java id without namespace: "chest",
-- "sign", ...) and rebuilt in the output edition's layout at its output
-- position. Entries the converter queued ("VXL_QueuedTileEntity" = kind)
-- stand for output blocks that need a block entity the input lacks; they
-- are at input positions like the others.
local U = VXL.util
local V = VXL.versions
local T = VXL.text
local I = VXL.items
local B = {}

-- Ids of each kind in each edition and version come from the database's
-- "blockEntities" category (U.kindOf, U.idOf); kinds are the Java ids of
-- 1.11 to 1.12 ("mob_spawner", "noteblock") or later ones for newer kinds.
-- The kinds these scripts rebuild; others of the same edition pass through.
local handled = {}
for _, k in ipairs({
  "chest", "trapped_chest", "barrel", "shulker_box", "hopper", "dispenser", "dropper", "furnace", "blast_furnace",
  "smoker", "brewing_stand", "sign", "hanging_sign", "bed", "banner", "skull", "flower_pot", "noteblock",
  "jukebox", "lectern", "mob_spawner", "command_block", "beacon", "end_gateway", "campfire", "brushable_block",
  "decorated_pot", "chiseled_bookshelf", "enchanting_table", "ender_chest", "end_portal", "daylight_detector",
  "comparator", "conduit", "bell", "beehive", "sculk_sensor", "calibrated_sculk_sensor", "sculk_catalyst",
  "sculk_shrieker", "structure_block", "jigsaw", "crafter", "trial_spawner", "vault", "item_frame",
  "glow_item_frame",
}) do handled[k] = true end

-- Bedrock block entities that Java derives from the block alone: nothing
-- is lost when they go.
local bedrockOnlyState = {PistonArm = true, NetherReactor = true, Music = true, SporeBlossom = true}

-- What a Bedrock cauldron's block entity holds that a Java cauldron has no
-- room for: a potion, or the colour of dyed water (its fill and liquid are
-- in the block). Nil for a cauldron of plain water, lava or powder snow.
local function cauldronLoss(be)
  local potion = U.val(be, "PotionId")
  if type(potion) == "number" and potion >= 0 then return "a potion" end
  if U.val(be, "CustomColor") ~= nil then return "dyed water" end
  return nil
end

-- Kinds that need no more than their id and position here (their other
-- fields are the same in both editions or rebuilt by the game).
local plain = {
  ender_chest = true, enchanting_table = true, end_portal = true, daylight_detector = true,
  comparator = true, conduit = true, bell = true, sculk_sensor = true, calibrated_sculk_sensor = true,
  sculk_catalyst = true, sculk_shrieker = true, jigsaw = true, beehive = true,
}

local containers = {
  chest = "Items", trapped_chest = "Items", barrel = "Items", shulker_box = "Items", hopper = "Items",
  dispenser = "Items", dropper = "Items", furnace = "Items", blast_furnace = "Items", smoker = "Items",
  brewing_stand = "Items", chiseled_bookshelf = "Items", crafter = "Items", campfire = "Items",
}

-- Bedrock sign colours: the dye colours as ARGB.
local signColours = {
  white = 0xFFF0F0F0, orange = 0xFFF9801D, magenta = 0xFFC74EBD, light_blue = 0xFF3AB3DA,
  yellow = 0xFFFED83D, lime = 0xFF80C71F, pink = 0xFFF38BAA, gray = 0xFF474F52,
  light_gray = 0xFF9D9D97, cyan = 0xFF169C9C, purple = 0xFF8932B8, blue = 0xFF3C44AA,
  brown = 0xFF835432, green = 0xFF5E7C16, red = 0xFFB02E26, black = 0xFF000000,
}
local function colourName(argb)
  return U.nearestColour((argb or 0xFF000000) & 0xFFFFFFFF, signColours)
end

-- Banner patterns: Bedrock and older Java codes <-> Java 1.20.5 names.
local patternNames = VXL.itemdata.patternNames
local patternCodes = VXL.itemdata.patternCodes

-- A banner's patterns that the output version draws (D.drawingVersion);
-- each kind left out is counted once per banner.
local function drawnPatterns(r, bedrock, version, context)
  local D = VXL.itemdata
  return D.drawnPatterns(r.patterns or {}, bedrock, D.drawingVersion(context, version),
                         function(code) U.detailDropped(D.patternLoss(code)) end)
end

local JAVA_SIGN_SIDES = 3463   -- 1.20: front_text/back_text
local JAVA_BANNER_NAMES = V.JAVA_COMPONENTS -- 1.20.5: pattern and colour names
local JAVA_NAMESPACED = V.JAVA_NAMESPACED -- 1.11: "minecraft:" ids

-- Console saves keep block entities the way Java 1.12 did.
local CONSOLE_AS_JAVA = V.CONSOLE_AS_JAVA
local function javaVersionOut(context)
  if context.editionOut == U.CONSOLE then return CONSOLE_AS_JAVA end
  return context.versionOut
end
local function javaVersionIn(context)
  if context.editionIn == U.CONSOLE then return CONSOLE_AS_JAVA end
  return context.versionIn
end
-- 1.13: block names carry colours and kinds; banner pattern colours
-- numbered as dyes are (0 white).
local JAVA_FLAT = V.JAVA_FLAT

-- Spawners: before 1.9 the mob is named in "EntityId" and each of the
-- "SpawnPotentials" is {Type, Weight, Properties}; from 1.9 "SpawnData"
-- holds the mob's own tags with its "id" and each potential is
-- {Weight, Entity}; from 1.18 "SpawnData" holds them in "entity" and each
-- potential is {weight, data = a SpawnData}.
local JAVA_SPAWN_DATA_ID = V.JAVA_1_9
local JAVA_SPAWN_DATA_ENTITY = V.JAVA_SPAWN_DATA_ENTITY

-- A spawner's mob as its kind where the entity category knows it; else its
-- own id.
local function spawnerKind(mob, context, tags)
  if type(mob) ~= "string" or mob == "" then return nil end
  if tags ~= nil and VXL.entities ~= nil and context.editionIn ~= U.BEDROCK then
    -- Before 1.11 the mob's tags tell some kinds apart ("Skeleton" with
    -- "SkeletonType" 1).
    local e = tags:clone()
    U.str(e, "id", mob)
    local kind = VXL.entities.kindOf(e, context)
    if kind ~= nil then return kind end
  end
  return U.kindOf("entities", mob, context) or mob
end

-- The weighted mobs of a Java spawner's "SpawnPotentials", in any of its
-- forms, as {mob = kind, weight = n}.
local function readSpawnPotentials(be, context)
  local out = {}
  for _, p in ipairs(U.children(U.get(be, "SpawnPotentials"))) do
    local data = U.get(p, "data")
    local mob, weight, tags
    if data ~= nil then
      tags, weight = U.get(data, "entity"), U.val(p, "weight", 1)
    elseif U.get(p, "Entity") ~= nil then
      tags, weight = U.get(p, "Entity"), U.val(p, "Weight", 1)
    else
      tags, mob, weight = U.get(p, "Properties"), U.val(p, "Type"), U.val(p, "Weight", 1)
    end
    mob = mob or U.val(tags, "id")
    local kind = spawnerKind(mob, context, tags)
    -- The game takes no weight below 1.
    weight = math.max(1, math.tointeger(weight) or 1)
    if kind ~= nil then out[#out + 1] = {mob = kind, weight = weight} end
  end
  return out
end

-- The fields that name a spawner's mobs, in any version.
local spawnerKeys = {"EntityId", "SpawnData", "SpawnPotentials"}

-- The mob and its potentials as the output version's game keeps them.
local function writeJavaSpawner(c, r, context)
  local version = javaVersionOut(context)
  local function idOf(kind)
    local id = U.idOf("entities", kind, context) or kind
    return version >= JAVA_NAMESPACED and U.ns(id) or U.bare(id)
  end
  -- Before 1.11 the mob's type field goes with its tags (`tags`).
  local function typedId(kind, tags)
    local id = version < JAVA_NAMESPACED and VXL.entities ~= nil and VXL.entities.javaId(kind, version, context, tags)
    return id or idOf(kind)
  end
  local function spawnData(parent, name, kind)
    local data = U.compound(parent, name)
    local entity = version >= JAVA_SPAWN_DATA_ENTITY and U.compound(data, "entity") or data
    U.str(entity, "id", typedId(kind, entity))
  end
  if r.mob then
    if version < JAVA_SPAWN_DATA_ID then
      local tags = TagCompound.new("SpawnData")
      U.str(c, "EntityId", typedId(r.mob, tags))
      if tags.childCount > 0 then U.put(c, tags) end
    else
      spawnData(c, "SpawnData", r.mob)
    end
  end
  if r.potentials == nil or #r.potentials == 0 then return end
  local list = U.list(c, "SpawnPotentials")
  for _, p in ipairs(r.potentials) do
    local e = TagCompound.new("")
    if version < JAVA_SPAWN_DATA_ID then
      local tags = TagCompound.new("Properties")
      U.str(e, "Type", typedId(p.mob, tags))
      U.int(e, "Weight", p.weight)
      U.put(e, tags)
    elseif version < JAVA_SPAWN_DATA_ENTITY then
      U.int(e, "Weight", p.weight)
      spawnData(e, "Entity", p.mob)
    else
      U.int(e, "weight", p.weight)
      spawnData(e, "data", p.mob)
    end
    list:addChild(e)
  end
end

-- The block at an output position, read from the input chunk (positions
-- move by whole chunks, so the in-chunk coordinates are the same).
local function inputBlock(x, y, z, context)
  local yy = y
  if context.raise then yy = y - 64 end
  local e = Chunk:getInputBlock(x % 16, z % 16, yy)
  if e and e.valid then return e end
  return nil
end

local function outputBlock(x, y, z)
  local e = Chunk:getBlock(x % 16, z % 16, y)
  if e and e.valid then return e end
  return nil
end

local function stateValue(meta, key)
  if meta == nil then return nil end
  return string.match("," .. meta .. ",", "," .. key .. "=([^,]*),")
end

-- Sets (or adds) one state of the output block at the record's position.
local function setOutputState(r, key, value)
  local e = outputBlock(r.x, r.y, r.z)
  if e == nil or stateValue(e.meta, key) == nil or stateValue(e.meta, key) == value then return end
  local meta = string.gsub("," .. e.meta .. ",", "," .. key .. "=[^,]*,", "," .. key .. "=" .. value .. ",")
  Chunk:setBlock(r.x % 16, r.z % 16, r.y, e.id, string.sub(meta, 2, -2), e.version, e.blockFormat)
end

-- Shulker box facing: Bedrock's block entity "facing" byte, Java's state.
local shulkerFacings = {[0] = "down", "up", "north", "south", "west", "east"}
local shulkerFacingIndex = {}
for i = 0, 5 do shulkerFacingIndex[shulkerFacings[i]] = i end

-- A Bedrock block's states compound as the database's typed text
-- ("8_flower_type=tulip_red,1_age_bit=0").
local typedStates = U.typedStates

-- The typed text back as a states compound.
local function writeTypedStates(c, name, meta)
  local states = U.compound(c, name)
  for part in string.gmatch(meta or "", "[^,]+") do
    local prefix, key, value = string.match(part, "^(%d)_([^=]+)=(.*)$")
    if prefix == "8" then
      U.str(states, key, value)
    elseif prefix == "3" then
      U.int(states, key, tonumber(value))
    elseif prefix == "1" then
      U.byte(states, key, tonumber(value))
    end
  end
  return states
end

-- Java names of potted plants whose pot is not "potted_" and the plant's
-- own name (and back).
local pottedJava = {azalea = "azalea_bush", flowering_azalea = "flowering_azalea_bush"}
local pottedPlant = {}
for plant, inner in pairs(pottedJava) do pottedPlant[inner] = plant end
-- The states of a plant in a pot (a superset: a lookup matches the states
-- its entry names): a sapling's first stage, a cactus's or a bamboo shoot's
-- first age, a standing propagule.
local pottedPlantStates = "age=0,stage=0,leaves=none,hanging=false,waterlogged=false"
-- The plants Java pots take, with the version that brought each one's pot
-- (the pots of 1.13 took the rest of them). A plant of the input that the
-- output version has only as another block ("azalea" as oak leaves before
-- 1.17) keeps a pot only where that block has one.
local JAVA_PIGLIN_HEAD = 3218 -- 1.19.3
local pottedSince = {
  oak_sapling = JAVA_FLAT, spruce_sapling = JAVA_FLAT, birch_sapling = JAVA_FLAT, jungle_sapling = JAVA_FLAT,
  acacia_sapling = JAVA_FLAT, dark_oak_sapling = JAVA_FLAT, fern = JAVA_FLAT, dandelion = JAVA_FLAT,
  poppy = JAVA_FLAT, blue_orchid = JAVA_FLAT, allium = JAVA_FLAT, azure_bluet = JAVA_FLAT,
  red_tulip = JAVA_FLAT, orange_tulip = JAVA_FLAT, white_tulip = JAVA_FLAT, pink_tulip = JAVA_FLAT,
  oxeye_daisy = JAVA_FLAT, red_mushroom = JAVA_FLAT, brown_mushroom = JAVA_FLAT, dead_bush = JAVA_FLAT,
  cactus = JAVA_FLAT,
  cornflower = 1952, lily_of_the_valley = 1952, wither_rose = 1952, bamboo = 1952,
  crimson_fungus = 2566, warped_fungus = 2566, crimson_roots = 2566, warped_roots = 2566,
  azalea = 2724, flowering_azalea = 2724, mangrove_propagule = 3105, cherry_sapling = 3463, torchflower = 3463,
}
-- The block numbers of the plants a pot took before 1.13, by their names
-- then (a pot's block entity names its plant as an item).
local pottableIds = {
  sapling = 6, tallgrass = 31, deadbush = 32, yellow_flower = 37, red_flower = 38, brown_mushroom = 39,
  red_mushroom = 40, cactus = 81,
}
local pottableNumbers, pottedNames = {}, {}
for name, n in pairs(pottableIds) do
  pottableNumbers[n] = true
  pottedNames[n] = "minecraft:" .. name
end
-- Plants whose nearest older block is no plant such a pot takes (bamboo's
-- is sugar cane, an azalea's leaves): the nearest one it takes.
local pottedStandIns = {
  bamboo = "minecraft:jungle_sapling", azalea = "minecraft:oak_sapling", flowering_azalea = "minecraft:oak_sapling",
}

-- Reads the input block entity into a record {kind, x, y, z, ...}.
local function readCommon(be, context, queued)
  local r = {}
  r.x = U.val(be, "x", 0)
  r.y = U.val(be, "y", 0)
  r.z = U.val(be, "z", 0)
  -- Input positions, queued entries included: the output chunk at x lies
  -- at x - offset.
  r.x = r.x - 16 * context.xOffset
  r.z = r.z - 16 * context.zOffset
  if context.raise then r.y = r.y + 64 end
  -- Bedrock, Java before 1.13 and the consoles name a block entity in
  -- plain text; Java from 1.13 in JSON text.
  local name = U.val(be, "CustomName")
  if name ~= nil and name ~= "" then
    local plain = context.editionIn == U.BEDROCK or javaVersionIn(context) < JAVA_FLAT
    r.name = plain and name or T.plain(name)
  end
  return r
end

local function readItems(be, listName, context)
  local out = {}
  for _, it in ipairs(U.children(U.get(be, listName))) do
    local item = I.read(it, context)
    if item then out[#out + 1] = item end
  end
  return out
end

local function readSingleItem(be, name, context)
  local t = U.get(be, name)
  if t == nil or t.type ~= TYPE.COMPOUND then return nil end
  return I.read(t, context)
end

-- Sign sides as {lines = {4 plain texts}, colour, glow}.
local function readSign(be, r, context)
  if context.editionIn == U.BEDROCK then
    local function side(c)
      if c == nil then return nil end
      local text = U.val(c, "Text", "")
      local lines = {}
      for line in string.gmatch(text .. "\n", "([^\n]*)\n") do lines[#lines + 1] = line end
      return {lines = lines, colour = colourName(U.val(c, "SignTextColor", -16777216)),
              glow = U.val(c, "IgnoreLighting", 0) ~= 0}
    end
    r.front = side(U.get(be, "FrontText")) or side(be)
    r.back = side(U.get(be, "BackText"))
    r.waxed = U.val(be, "IsWaxed", 0) ~= 0
  else
    local function side(c, old)
      if c == nil then return nil end
      local lines = {}
      if old then
        -- An early console save keeps each line as it was typed; the later
        -- ones, as Java 1.12 did, in JSON text.
        for i = 1, 4 do
          local text = U.val(c, "Text" .. i, "")
          lines[i] = context.earlyConsole and text or T.plain(text)
        end
        return {lines = lines, colour = U.val(c, "Color", "black"), glow = U.val(c, "GlowingText", 0) ~= 0}
      end
      for _, m in ipairs(U.children(U.get(c, "messages"))) do lines[#lines + 1] = T.plain(m.value) end
      return {lines = lines, colour = U.val(c, "color", "black"), glow = U.val(c, "has_glowing_text", 0) ~= 0}
    end
    local front = U.get(be, "front_text")
    if front then
      r.front = side(front, false)
      r.back = side(U.get(be, "back_text"), false)
      r.waxed = U.val(be, "is_waxed", 0) ~= 0
    else
      r.front = side(be, true)
    end
  end
end

-- A structure block's settings, as both editions hold them: the structure's
-- name, the data mode's text, the offset and size of its box (relative to
-- the block), the mode, rotation and mirror, integrity (0 to 1), seed and
-- the switches. Java names the mode, rotation and mirror; Bedrock numbers
-- them ("data": 0 data, 1 save, 2 load, 3 corner, 5 export; "rotation" in
-- quarter turns clockwise; "mirror": 1 the x axis, 2 the z axis, 3 both)
-- and gives integrity in percent. Java's LEFT_RIGHT mirror swaps north and
-- south (Bedrock's z), FRONT_BACK east and west (x). A mirror in both axes
-- is half a turn, which is how Java gets it.
local structureModes = {[0] = "DATA", [1] = "SAVE", [2] = "LOAD", [3] = "CORNER", [5] = "SAVE"}
local structureModeNumbers = {DATA = 0, SAVE = 1, LOAD = 2, CORNER = 3}
local structureRotations = {[0] = "NONE", [1] = "CLOCKWISE_90", [2] = "CLOCKWISE_180", [3] = "COUNTERCLOCKWISE_90"}
local structureRotationNumbers = {NONE = 0, CLOCKWISE_90 = 1, CLOCKWISE_180 = 2, COUNTERCLOCKWISE_90 = 3}
local structureMirrors = {[0] = "NONE", [1] = "FRONT_BACK", [2] = "LEFT_RIGHT"}
local structureMirrorNumbers = {NONE = 0, FRONT_BACK = 1, LEFT_RIGHT = 2}
local function readStructure(be, bedrock)
  local s = {}
  if bedrock then
    s.name = U.val(be, "structureName")
    s.text = U.val(be, "dataField")
    s.offset = {U.val(be, "xStructureOffset"), U.val(be, "yStructureOffset"), U.val(be, "zStructureOffset")}
    s.size = {U.val(be, "xStructureSize"), U.val(be, "yStructureSize"), U.val(be, "zStructureSize")}
    s.mode = structureModes[U.val(be, "data", 1)] or "SAVE"
    local turns = (math.tointeger(U.val(be, "rotation", 0)) or 0) % 4
    local mirror = math.tointeger(U.val(be, "mirror", 0)) or 0
    if mirror == 3 then
      turns = (turns + 2) % 4
      mirror = 0
    end
    s.rotation = structureRotations[turns]
    s.mirror = structureMirrors[mirror] or "NONE"
    local integrity = U.val(be, "integrity")
    s.integrity = integrity and integrity / 100.0
    s.seed = U.val(be, "seed")
    s.ignoreEntities = U.val(be, "ignoreEntities")
    s.showBox = U.val(be, "showBoundingBox")
    s.powered = U.val(be, "isPowered")
  else
    s.name = U.val(be, "name")
    s.text = U.val(be, "metadata")
    s.offset = {U.val(be, "posX"), U.val(be, "posY"), U.val(be, "posZ")}
    s.size = {U.val(be, "sizeX"), U.val(be, "sizeY"), U.val(be, "sizeZ")}
    s.mode = string.upper(U.val(be, "mode", "SAVE"))
    s.rotation = string.upper(U.val(be, "rotation", "NONE"))
    s.mirror = string.upper(U.val(be, "mirror", "NONE"))
    s.integrity = U.val(be, "integrity")
    s.seed = U.val(be, "seed")
    s.ignoreEntities = U.val(be, "ignoreEntities")
    s.showBox = U.val(be, "showboundingbox")
    s.powered = U.val(be, "powered")
    s.author = U.val(be, "author")
    s.showAir = U.val(be, "showair")
  end
  return s
end

local function writeStructure(c, s, bedrock)
  if s == nil then return end
  local axes = {"x", "y", "z"}
  if bedrock then
    if s.name then U.str(c, "structureName", s.name) end
    if s.text then U.str(c, "dataField", s.text) end
    for i = 1, 3 do
      if s.offset[i] then U.int(c, axes[i] .. "StructureOffset", s.offset[i]) end
      if s.size[i] then U.int(c, axes[i] .. "StructureSize", s.size[i]) end
    end
    U.int(c, "data", structureModeNumbers[s.mode] or 1)
    U.byte(c, "rotation", structureRotationNumbers[s.rotation] or 0)
    U.byte(c, "mirror", structureMirrorNumbers[s.mirror] or 0)
    if s.integrity then U.float(c, "integrity", s.integrity * 100.0) end
    if s.seed then U.long(c, "seed", s.seed) end
    if s.ignoreEntities then U.byte(c, "ignoreEntities", s.ignoreEntities) end
    if s.showBox then U.byte(c, "showBoundingBox", s.showBox) end
    if s.powered then U.byte(c, "isPowered", s.powered) end
  else
    if s.name then U.str(c, "name", s.name) end
    if s.text then U.str(c, "metadata", s.text) end
    if s.author then U.str(c, "author", s.author) end
    for i = 1, 3 do
      if s.offset[i] then U.int(c, "pos" .. string.upper(axes[i]), s.offset[i]) end
      if s.size[i] then U.int(c, "size" .. string.upper(axes[i]), s.size[i]) end
    end
    U.str(c, "mode", structureModeNumbers[s.mode] and s.mode or "SAVE")
    U.str(c, "rotation", structureRotationNumbers[s.rotation] and s.rotation or "NONE")
    U.str(c, "mirror", structureMirrorNumbers[s.mirror] and s.mirror or "NONE")
    if s.integrity then U.float(c, "integrity", s.integrity) end
    if s.seed then U.long(c, "seed", s.seed) end
    if s.ignoreEntities then U.byte(c, "ignoreEntities", s.ignoreEntities) end
    if s.showBox then U.byte(c, "showboundingbox", s.showBox) end
    if s.powered then U.byte(c, "powered", s.powered) end
    if s.showAir then U.byte(c, "showair", s.showAir) end
  end
end

local function read(be, kind, context, queued)
  local r = readCommon(be, context, queued)
  r.kind = kind
  r.be = be
  if queued then return r end
  local bedrock = context.editionIn == U.BEDROCK
  if containers[kind] then
    r.items = readItems(be, "Items", context)
    r.lock = U.val(be, "Lock")
    r.loot = U.val(be, "LootTable")
    r.lootSeed = U.val(be, "LootTableSeed")
    if kind == "furnace" or kind == "blast_furnace" or kind == "smoker" then
      r.burn = U.val(be, bedrock and "BurnTime" or "BurnTime", 0)
      r.cook = U.val(be, "CookTime", 0)
      r.cookTotal = U.val(be, "CookTimeTotal", 200)
    elseif kind == "brewing_stand" then
      r.fuel = U.val(be, bedrock and "FuelAmount" or "Fuel", 0)
      r.brew = U.val(be, bedrock and "CookTime" or "BrewTime", 0)
    elseif kind == "chest" and bedrock then
      r.pairx, r.pairz, r.pairlead = U.val(be, "pairx"), U.val(be, "pairz"), U.val(be, "pairlead")
      r.bedrockChest = true
    elseif kind == "shulker_box" and bedrock then
      r.facing = U.val(be, "facing")
    elseif kind == "campfire" and bedrock then
      r.items = {}
      for i = 1, 4 do
        local item = readSingleItem(be, "Item" .. i, context)
        if item then item.slot = i - 1; r.items[#r.items + 1] = item end
      end
    end
  elseif kind == "sign" or kind == "hanging_sign" then
    readSign(be, r, context)
  elseif kind == "bed" then
    -- Java before 1.13 kept the colour in the block entity too.
    r.colour = U.val(be, "color", bedrock and 14 or nil)
  elseif kind == "banner" then
    r.patterns = {}
    local list = U.get(be, bedrock and "Patterns" or "patterns") or U.get(be, "Patterns")
    for _, p in ipairs(U.children(list)) do
      local code = U.val(p, "Pattern")
      local colour = U.val(p, "Color")
      if code == nil then
        code = patternCodes[U.bare(U.val(p, "pattern", "")) or ""]
        colour = U.dyeIndex[U.val(p, "color", "white")]
      elseif bedrock or javaVersionIn(context) < JAVA_FLAT then
        -- Numbered as the base colour (15 white) on Bedrock, before 1.13
        -- and on the consoles.
        colour = 15 - (colour or 0)
      end
      if code and colour then r.patterns[#r.patterns + 1] = {code = code, colour = colour} end
    end
    local base = U.val(be, "Base")
    if base ~= nil then r.colour = 15 - base end
    if bedrock then r.bannerType = U.val(be, "Type", 0) end
  elseif kind == "skull" then
    if bedrock then
      r.skullType = U.val(be, "SkullType", 0)
      r.rotation = U.val(be, "Rotation", 0.0)
    else
      if U.val(be, "SkullType") ~= nil then
        r.skullType = U.val(be, "SkullType")
        r.rotation = U.val(be, "Rot", 0) * 22.5
      end
      local profile = U.get(be, "profile") or U.get(be, "SkullOwner")
      if profile then
        r.owner = (profile.type == TYPE.STRING) and profile.value or U.val(profile, "name") or U.val(profile, "Name")
      end
    end
  elseif kind == "flower_pot" then
    if bedrock then
      -- The plant as a block: its name with states, or with a data value
      -- ("val") in older saves; older still, an item id and data.
      local plant = U.get(be, "PlantBlock")
      if plant then
        r.plant = U.val(plant, "name")
        local states = U.get(plant, "states")
        if states and states.type == TYPE.COMPOUND then
          r.plantMeta = typedStates(states)
        elseif U.val(plant, "val") ~= nil then
          r.plantMeta = tostring(U.val(plant, "val"))
        end
      elseif (U.val(be, "item", 0) or 0) ~= 0 then
        r.plant = tostring(U.val(be, "item"))
        r.plantMeta = tostring(U.val(be, "mData", 0))
      end
    elseif javaVersionIn(context) < JAVA_FLAT then
      -- Java before 1.13 and the consoles: the plant as an item, by name
      -- or (the consoles, older Java) by number, and its data value; every
      -- plant a pot takes has an item numbered as its block.
      local item = U.val(be, "Item")
      local number = (type(item) == "number") and item or (type(item) == "string" and pottableIds[U.bare(item)])
      if number and number ~= 0 then
        r.plant = tostring(number)
        r.plantMeta = tostring(U.val(be, "Data", 0) or 0)
      end
    end
  elseif kind == "noteblock" then
    -- Bedrock and Java before 1.13 keep the pitch here, Java since in the block.
    r.note = U.val(be, "note")
    r.powered = U.val(be, "powered")
  elseif kind == "jukebox" then
    r.record = readSingleItem(be, bedrock and "RecordItem" or "RecordItem", context)
    if r.record == nil and not bedrock then
      r.record = readSingleItem(be, "item", context)
    end
  elseif kind == "lectern" then
    r.book = readSingleItem(be, bedrock and "book" or "Book", context)
    r.page = U.val(be, bedrock and "page" or "Page", 0)
  elseif kind == "mob_spawner" then
    local mob, tags
    if bedrock then
      mob = U.val(be, "EntityIdentifier")
    else
      local data = U.get(be, "SpawnData")
      tags = U.get(data, "entity") or data
      -- Java before 1.9 (and early console saves) name the mob in "EntityId".
      mob = U.val(tags, "id") or U.val(be, "EntityId")
      r.potentials = readSpawnPotentials(be, context)
    end
    r.mob = spawnerKind(mob, context, tags)
    r.delay = U.val(be, "Delay", 20)
    r.minDelay = U.val(be, "MinSpawnDelay", 200)
    r.maxDelay = U.val(be, "MaxSpawnDelay", 800)
    r.spawnCount = U.val(be, "SpawnCount", 4)
    r.maxNearby = U.val(be, "MaxNearbyEntities", 6)
    r.playerRange = U.val(be, "RequiredPlayerRange", 16)
    r.spawnRange = U.val(be, "SpawnRange", 4)
  elseif kind == "command_block" then
    r.command = U.val(be, "Command", "")
    r.auto = U.val(be, "auto", 0)
    r.powered = U.val(be, "powered", 0)
    r.trackOutput = U.val(be, "TrackOutput", 1)
    r.successCount = U.val(be, "SuccessCount", 0)
    r.lastOutput = U.val(be, "LastOutput", "")
  elseif kind == "beacon" then
    if bedrock then
      r.primary, r.secondary = U.val(be, "primary", 0), U.val(be, "secondary", 0)
    end
  elseif kind == "end_gateway" then
    r.age = U.val(be, "Age", 0)
    local exit = U.get(be, bedrock and "ExitPortal" or "exit_portal") or U.get(be, "ExitPortal")
    if exit then
      if exit.type == TYPE.LIST then
        local c = U.children(exit)
        if #c == 3 then r.exit = {c[1].value, c[2].value, c[3].value} end
      elseif exit.type == TYPE.INT_ARRAY and exit.size == 12 then
        r.exit = {exit:getInt(0), exit:getInt(4), exit:getInt(8)}
      elseif exit.type == TYPE.COMPOUND then
        r.exit = {U.val(exit, "X", 0), U.val(exit, "Y", 0), U.val(exit, "Z", 0)}
      end
    end
  elseif kind == "brushable_block" then
    r.item = readSingleItem(be, "item", context)
    r.loot = U.val(be, "LootTable") or U.val(be, "loot_table")
  elseif kind == "decorated_pot" then
    r.sherds = {}
    for _, s in ipairs(U.children(U.get(be, "sherds"))) do r.sherds[#r.sherds + 1] = U.bare(s.value) end
    r.item = readSingleItem(be, "item", context)
  elseif kind == "item_frame" or kind == "glow_item_frame" then
    r.item = readSingleItem(be, "Item", context)
    r.rotation = U.val(be, "ItemRotation", 0.0)
    r.dropChance = U.val(be, "ItemDropChance", 1.0)
  elseif kind == "structure_block" then
    r.structure = readStructure(be, bedrock)
  end
  if kind == "chiseled_bookshelf" then
    r.lastSlot = U.val(be, bedrock and "LastInteractedSlot" or "last_interacted_slot", -1)
    if bedrock then
      -- Bedrock keeps all six slots, empty ones included.
      local items = {}
      for i, it in ipairs(U.children(U.get(be, "Items"))) do
        local item = I.read(it, context)
        if item then item.slot = i - 1; items[#items + 1] = item end
      end
      r.items = items
    end
  end
  return r
end

-- ------------------------------------------------------------- writers

local function writeItems(c, name, items, context)
  local list = U.list(c, name)
  for _, item in ipairs(items or {}) do list:addChild(I.write(item, context, "")) end
  return list
end

-- Bedrock signs: one side of text in the block entity itself ("Text" and
-- its colour and glow beside it) until two-sided signs came (1.19.80:
-- "FrontText", "BackText" and "IsWaxed"). Dyed text came in 1.14, glowing
-- text in 1.17, with the keys the game has written beside it since.
local BEDROCK_SIGN_SIDES = 19080000
local BEDROCK_SIGN_COLOUR = 14000000
local BEDROCK_SIGN_GLOW = 17000000

local function signText(s)
  local lines = {}
  for i = 1, 4 do lines[i] = (s and s.lines[i]) or "" end
  -- Trailing empty lines are not stored.
  local n = 4
  while n > 0 and lines[n] == "" do n = n - 1 end
  return table.concat(lines, "\n", 1, n)
end

-- The back of a two-sided sign has no place in a one-sided one: text on it
-- is counted as left out, by the sign's kind.
local function backTextLeftOut(r)
  if r.back == nil then return end
  for _, line in ipairs(r.back.lines or {}) do
    if line ~= "" then
      U.dropped((r.kindIn or r.kind) .. " (back text)")
      return
    end
  end
end

local function bedrockSign(r, c, version)
  if version < BEDROCK_SIGN_SIDES then
    local s = r.front or {lines = {}, colour = "black", glow = false}
    U.str(c, "Text", signText(s))
    U.str(c, "TextOwner", "")
    if version >= BEDROCK_SIGN_COLOUR then
      U.int(c, "SignTextColor", U.signed32(signColours[s.colour] or 0xFF000000))
    end
    if version >= BEDROCK_SIGN_GLOW then
      U.byte(c, "IgnoreLighting", s.glow)
      U.byte(c, "PersistFormatting", 1)
      U.byte(c, "TextIgnoreLegacyBugResolved", 1)
    end
    backTextLeftOut(r)
    return
  end
  local function side(name, s)
    local t = U.compound(c, name)
    s = s or {lines = {}, colour = "black", glow = false}
    U.str(t, "Text", signText(s))
    U.int(t, "SignTextColor", U.signed32(signColours[s.colour] or 0xFF000000))
    U.byte(t, "IgnoreLighting", s.glow)
    U.byte(t, "HideGlowOutline", 0)
    U.byte(t, "PersistFormatting", 1)
    U.str(t, "TextOwner", "")
  end
  side("FrontText", r.front)
  side("BackText", r.back)
  U.byte(c, "IsWaxed", r.waxed)
end

local function javaSign(r, c, version)
  local function lines(s)
    local out = {}
    for i = 1, 4 do out[i] = T.json((s and s.lines[i]) or "") end
    return out
  end
  if version >= JAVA_SIGN_SIDES then
    local function side(name, s)
      local t = U.compound(c, name)
      local m = U.list(t, "messages")
      for _, line in ipairs(lines(s)) do m:addChild(TagString.new("", line)) end
      U.str(t, "color", (s and s.colour) or "black")
      U.byte(t, "has_glowing_text", s and s.glow)
    end
    side("front_text", r.front)
    side("back_text", r.back)
    U.byte(c, "is_waxed", r.waxed)
  else
    local l = lines(r.front)
    for i = 1, 4 do U.str(c, "Text" .. i, l[i]) end
    U.str(c, "Color", (r.front and r.front.colour) or "black")
    U.byte(c, "GlowingText", r.front and r.front.glow)
    backTextLeftOut(r)
  end
end

-- The Java block of the output is swapped for the one the record names
-- (beds and banners carry their colour in the block on Java).
local function recolourJavaBlock(r, suffix, colour)
  local e = outputBlock(r.x, r.y, r.z)
  if e == nil or colour == nil then return end
  local id = U.bare(e.id)
  local tail = string.match(id, "_(wall_" .. suffix .. ")$") or string.match(id, "_(" .. suffix .. ")$")
  if tail == nil then return end
  local want = "minecraft:" .. (U.dyes[colour + 1] or "red") .. "_" .. tail
  if want ~= U.ns(id) then
    Chunk:setBlock(r.x % 16, r.z % 16, r.y, want, e.meta, e.version, e.blockFormat)
  end
end

local function colourFromJavaBlock(r, context, suffix)
  local e = inputBlock(r.x, r.y, r.z, context)
  if e == nil then return nil end
  local colour = string.match(U.bare(e.id), "^(.-)_" .. suffix)
  return colour and U.dyeIndex[colour]
end

-- A banner's base colour (dye index) from the Java block of the input:
-- "<colour>_banner" or "<colour>_wall_banner".
local function bannerColourFromJavaBlock(r, context)
  return colourFromJavaBlock(r, context, "banner") or colourFromJavaBlock(r, context, "wall_banner")
end

-- Skull type numbers (the kind of head before it was in the block's name)
-- and the input block's: its kind from the name ("zombie_wall_head"), its
-- rotation (in degrees, -180 to 180) from the state of a floor head.
local skullTypes = {skeleton = 0, wither_skeleton = 1, zombie = 2, player = 3, creeper = 4, dragon = 5, piglin = 6}
local function skullFromInputBlock(r, context)
  local e = inputBlock(r.x, r.y, r.z, context)
  if e == nil then return nil, nil end
  local name = U.bare(e.id)
  local base = string.match(name, "^(.-)_wall_") or string.match(name, "^(.-)_skull$")
               or string.match(name, "^(.-)_head$")
  local rot = (tonumber(stateValue(e.meta, "rotation") or "0") or 0) * 22.5
  if rot > 180 then rot = rot - 360 end
  return skullTypes[base or ""], rot
end

-- Chests of numbered blocks (Java before 1.13, the consoles) pair with the
-- chest of the same block beside them, as the game joins them: one with
-- exactly one such neighbour, which has no other. The "left" half has the
-- other on the clockwise side of its facing (data 2 to 5: north, south,
-- west, east) and is not the lead. The converter says where the other half
-- lies ("VXL_PairDX", "VXL_PairDZ": it sees across the chunk's edges);
-- without that word only neighbours in the same chunk are seen here.
local numberedFacings = {[2] = "north", [3] = "south", [4] = "west", [5] = "east"}
local sideSteps = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}
local function chestNeighbours(x, y, z, id, context)
  local found = {}
  for _, d in ipairs(sideSteps) do
    local lx, lz = x % 16 + d[1], z % 16 + d[2]
    if lx >= 0 and lx < 16 and lz >= 0 and lz < 16 then
      local n = inputBlock(x + d[1], y, z + d[2], context)
      if n and n.id == id then found[#found + 1] = d end
    end
  end
  return found
end
local function numberedChestPair(r, e, c, context)
  local d
  local hx, hz = U.val(r.be, "VXL_PairDX"), U.val(r.be, "VXL_PairDZ")
  if hx ~= nil and hz ~= nil and math.abs(hx) + math.abs(hz) == 1 then
    d = {hx, hz}
  else
    local near = chestNeighbours(r.x, r.y, r.z, e.id, context)
    if #near ~= 1 then return end
    d = near[1]
    if #chestNeighbours(r.x + d[1], r.y, r.z + d[2], e.id, context) ~= 1 then return end
  end
  local clockwise = {north = {1, 0}, east = {0, 1}, south = {-1, 0}, west = {0, -1}}
  local cw = clockwise[numberedFacings[tonumber(e.meta) or 0] or ""]
  local lead
  if cw and d[1] == cw[1] and d[2] == cw[2] then
    lead = 0
  elseif cw and d[1] == -cw[1] and d[2] == -cw[2] then
    lead = 1
  else
    -- Facing along the pair (a damaged save): the half at the lower
    -- coordinate leads.
    lead = (d[1] + d[2] > 0) and 1 or 0
  end
  U.int(c, "pairx", r.x + d[1])
  U.int(c, "pairz", r.z + d[2])
  U.byte(c, "pairlead", lead)
end

-- Item frames on Bedrock: a block ("frame", "glow_frame") beside the block
-- entity, which holds the item. Palettes name the frame with a data value
-- before 1.13: the wall it faces away from in the two low bits (the
-- "weirdo_direction" of the game's own 1.9 and 1.12 lists: east, west,
-- south, north, in the order the 1.13 upgrade step maps them), 4 for a map
-- in it. From 1.13 its states: "facing_direction" in Java's order of the
-- six directions, "item_frame_map_bit", and "item_frame_photo_bit" from
-- 1.17.30 (the open upgrade steps). The glowing frame came in 1.17: the
-- game's 1.16.201 to 1.16.220 lists have none. Frames hang on floors and
-- ceilings from 1.16; the 1.12 layout has walls only.
local BEDROCK_NAMED_STATES = 13000000
local BEDROCK_FRAME_FLOORS = 16000000
local BEDROCK_GLOW_FRAMES = 17000000
local BEDROCK_FRAME_PHOTO_BIT = 17030000
local oldFrameDirection = {[5] = 0, [4] = 1, [3] = 2, [2] = 3}
local frameDirectionOfOld = {}
for facing, old in pairs(oldFrameDirection) do frameDirectionOfOld[old] = facing end

local function glowFramesIn(context)
  return context.versionOut >= BEDROCK_GLOW_FRAMES
end

-- The direction a frame faces (Java's order: 0 down, 1 up, 2 north, 3
-- south, 4 west, 5 east) from a Bedrock frame block of any layout; nil for
-- a block that is no frame.
local function bedrockFrameFacing(e)
  if e == nil then return nil end
  local name = U.bare(e.id)
  if name ~= "frame" and name ~= "glow_frame" then return nil end
  -- Named states come typed ("3_facing_direction=5") or plain.
  local function state(key) return tonumber(stateValue(e.meta, "3_" .. key) or stateValue(e.meta, key) or "") end
  local facing = state("facing_direction")
  if facing ~= nil then return facing end
  local old = state("weirdo_direction") or tonumber(e.meta or "")
  return old and frameDirectionOfOld[old & 3]
end

-- The blocks a frame may take the place of, as the game lets a block it
-- places replace them (a Java frame shares its place with any block that
-- has no collision box); the rest stay and the frame is left out. A frame
-- in still water stands in it (the water in the second layer, as the game
-- keeps a frame placed under water); flowing water gives way to it.
local frameRoom = {}
for _, n in ipairs({"air", "cave_air", "void_air", "water", "flowing_water", "tallgrass", "short_grass", "fern",
                    "deadbush", "vine", "snow_layer", "seagrass", "fire", "structure_void", "light_block",
                    "frame", "glow_frame"}) do
  frameRoom[n] = true
end

-- Writes the frame block of record `r` facing `facing` (Java's order) in
-- the output version's layout. Returns nil when it is written, else why
-- the frame has no place there.
local function placeBedrockFrame(r, facing, item, context)
  local e = outputBlock(r.x, r.y, r.z)
  if e ~= nil and not frameRoom[U.bare(e.id)] then return "in a block" end
  local name = item and U.val(item, "Name")
  local map = (name == "minecraft:filled_map" or name == "minecraft:map") and 1 or 0
  local id = (r.kind == "glow_item_frame" and glowFramesIn(context)) and "minecraft:glow_frame" or "minecraft:frame"
  local meta
  if context.versionOut < BEDROCK_NAMED_STATES then
    local old = oldFrameDirection[facing]
    if old == nil then return "on a floor or a ceiling" end
    meta = tostring(old + 4 * map)
  else
    if facing < 2 and context.versionOut < BEDROCK_FRAME_FLOORS then return "on a floor or a ceiling" end
    meta = "3_facing_direction=" .. facing .. ",1_item_frame_map_bit=" .. map
    if context.versionOut >= BEDROCK_FRAME_PHOTO_BIT then meta = meta .. ",1_item_frame_photo_bit=0" end
  end
  local replaced = e and U.bare(e.id)
  local depth = e and (stateValue(e.meta, "3_liquid_depth") or stateValue(e.meta, "liquid_depth") or e.meta)
  if replaced == "water" and tonumber(depth or "") == 0 then
    Chunk:setBlockInWater(r.x % 16, r.z % 16, r.y, id, meta, context.versionOut)
  else
    Chunk:setBlock(r.x % 16, r.z % 16, r.y, id, meta, context.versionOut, 0)
  end
  return nil
end

local function writeBedrock(r, context)
  local id = U.idOf("blockEntities", r.kind, context)
  if r.kind == "glow_item_frame" and not glowFramesIn(context) then
    -- Kept as a frame with its item: warned about, not left out.
    id = U.idOf("blockEntities", "item_frame", context)
    U.replaced(r.kind, id)
  end
  if id == nil then return nil end
  local c = TagCompound.new("")
  U.str(c, "id", id)
  U.int(c, "x", r.x)
  U.int(c, "y", r.y)
  U.int(c, "z", r.z)
  U.byte(c, "isMovable", 1)
  if r.name then U.str(c, "CustomName", r.name) end
  local kind = r.kind
  if containers[kind] and kind ~= "campfire" and kind ~= "chiseled_bookshelf" then
    writeItems(c, "Items", r.items, context)
    if r.loot then U.str(c, "LootTable", r.loot) end
    if r.lootSeed then U.int(c, "LootTableSeed", r.lootSeed) end
  end
  if kind == "furnace" or kind == "blast_furnace" or kind == "smoker" then
    U.short(c, "BurnTime", r.burn or 0)
    U.short(c, "CookTime", r.cook or 0)
    U.short(c, "BurnDuration", r.burn or 0)
  elseif kind == "brewing_stand" then
    U.short(c, "FuelAmount", r.fuel or 0)
    U.short(c, "CookTime", r.brew or 0)
  elseif kind == "chest" or kind == "trapped_chest" then
    -- A double chest: its other half from the input block's "type".
    local e = inputBlock(r.x, r.y, r.z, context)
    local side = e and stateValue(e.meta, "type")
    local facing = e and stateValue(e.meta, "facing")
    if e and side == nil and facing == nil and context.editionIn ~= U.BEDROCK then
      numberedChestPair(r, e, c, context)
    elseif (side == "left" or side == "right") and facing then
      local dx, dz = 0, 0
      -- The other half of a "left" chest lies clockwise of its facing, of
      -- a "right" one counter-clockwise.
      local clockwise = {north = {1, 0}, east = {0, 1}, south = {-1, 0}, west = {0, -1}}
      local d = clockwise[facing]
      if d then
        dx, dz = d[1], d[2]
        if side == "right" then dx, dz = -dx, -dz end
        U.int(c, "pairx", r.x + dx)
        U.int(c, "pairz", r.z + dz)
        U.byte(c, "pairlead", side == "right" and 1 or 0)
      end
    end
  elseif kind == "shulker_box" then
    local facing = r.facing
    if facing == nil then
      local e = inputBlock(r.x, r.y, r.z, context)
      local named = e and stateValue(e.meta, "facing")
      -- Numeric saves keep the facing as the block's data, in the same order.
      facing = named and shulkerFacingIndex[named] or (e and tonumber(e.meta))
    end
    if facing == nil or facing < 0 or facing > 5 then facing = 1 end
    U.byte(c, "facing", facing)
  elseif kind == "sign" or kind == "hanging_sign" then
    bedrockSign(r, c, context.versionOut)
  elseif kind == "bed" then
    U.byte(c, "color", r.colour or colourFromJavaBlock(r, context, "bed") or 14)
  elseif kind == "banner" then
    local colour = r.colour or bannerColourFromJavaBlock(r, context) or 0
    U.int(c, "Base", 15 - colour)
    U.int(c, "Type", r.bannerType or 0)
    local list = U.list(c, "Patterns")
    for _, p in ipairs(drawnPatterns(r, true, context.versionOut, context)) do
      local pc = TagCompound.new("")
      U.str(pc, "Pattern", p.code)
      U.int(pc, "Color", 15 - p.colour)
      list:addChild(pc)
    end
  elseif kind == "skull" then
    local t, rot = skullFromInputBlock(r, context)
    U.byte(c, "SkullType", r.skullType or t or 0)
    U.float(c, "Rotation", r.rotation or rot or 0.0)
    U.byte(c, "MouthMoving", 0)
    U.int(c, "MouthTickCount", 0)
  elseif kind == "flower_pot" then
    local plant, meta = r.plant, r.plantMeta
    if plant ~= nil then
      -- A Bedrock plant as the output version names it and states it.
      local id = string.match(plant, "^%d+$") and plant or U.ns(plant)
      local m = ConversionTable:lookup("blocks", id, meta or "", context.versionIn)
      if m.valid then plant, meta = U.ns(m.id), m.meta end
    else
      local e = inputBlock(r.x, r.y, r.z, context)
      local inner = e and string.match(U.bare(e.id), "^potted_(.*)$")
      if inner then
        inner = pottedPlant[inner] or inner
        local m = ConversionTable:lookup("blocks", "minecraft:" .. inner, pottedPlantStates, context.versionIn)
        plant = m.valid and U.ns(m.id) or U.ns(inner)
        meta = m.valid and m.meta or ""
      end
    end
    if plant then
      local pb = U.compound(c, "PlantBlock")
      U.str(pb, "name", plant)
      if meta and string.match(meta, "^%-?%d+$") then
        -- Outputs that name blocks with data keep the plant's as "val".
        U.short(pb, "val", tonumber(meta))
      else
        writeTypedStates(pb, "states", meta)
        U.int(pb, "version", context.blockVersionOut)
      end
    end
  elseif kind == "noteblock" then
    local e = inputBlock(r.x, r.y, r.z, context)
    U.byte(c, "note", tonumber(e and stateValue(e.meta, "note") or "0") or 0)
  elseif kind == "jukebox" then
    if r.record then U.put(c, I.write(r.record, context, "RecordItem")) end
  elseif kind == "lectern" then
    if r.book then
      U.put(c, I.write(r.book, context, "book"))
      U.byte(c, "hasBook", 1)
      U.int(c, "page", r.page or 0)
      if r.book.book then U.int(c, "totalPages", #r.book.book.pages) end
    end
  elseif kind == "mob_spawner" then
    if r.mob then U.str(c, "EntityIdentifier", U.ns(U.idOf("entities", r.mob, context) or r.mob)) end
    U.short(c, "Delay", r.delay or 20)
    U.short(c, "MinSpawnDelay", r.minDelay or 200)
    U.short(c, "MaxSpawnDelay", r.maxDelay or 800)
    U.short(c, "SpawnCount", r.spawnCount or 4)
    U.short(c, "MaxNearbyEntities", r.maxNearby or 6)
    U.short(c, "RequiredPlayerRange", r.playerRange or 16)
    U.short(c, "SpawnRange", r.spawnRange or 4)
  elseif kind == "command_block" then
    U.str(c, "Command", r.command or "")
    U.byte(c, "auto", r.auto)
    U.byte(c, "powered", r.powered)
    U.byte(c, "TrackOutput", r.trackOutput)
    U.int(c, "SuccessCount", r.successCount or 0)
    U.str(c, "LastOutput", r.lastOutput or "")
    U.int(c, "Version", 38)
  elseif kind == "beacon" then
    U.int(c, "primary", r.primary or 0)
    U.int(c, "secondary", r.secondary or 0)
  elseif kind == "end_gateway" then
    U.int(c, "Age", r.age or 0)
    if r.exit then
      local l = U.list(c, "ExitPortal")
      for i = 1, 3 do l:addChild(TagInt.new("", r.exit[i])) end
    end
  elseif kind == "campfire" then
    for _, item in ipairs(r.items or {}) do
      local slot = (item.slot or 0) + 1
      item.slot = nil
      U.put(c, I.write(item, context, "Item" .. slot))
      U.int(c, "ItemTime" .. slot, 0)
    end
  elseif kind == "brushable_block" then
    if r.item then U.put(c, I.write(r.item, context, "item")) end
    if r.loot then U.str(c, "LootTable", r.loot) end
  elseif kind == "decorated_pot" then
    local l = U.list(c, "sherds")
    for _, s in ipairs(r.sherds or {}) do l:addChild(TagString.new("", U.ns(s))) end
    if r.item then U.put(c, I.write(r.item, context, "item")) end
  elseif kind == "chiseled_bookshelf" then
    local l = U.list(c, "Items")
    local bySlot = {}
    for _, item in ipairs(r.items or {}) do bySlot[item.slot or 0] = item end
    for slot = 0, 5 do
      local item = bySlot[slot]
      if item then
        item.slot = nil
        l:addChild(I.write(item, context, ""))
      else
        local empty = TagCompound.new("")
        U.str(empty, "Name", "")
        U.byte(empty, "Count", 0)
        U.short(empty, "Damage", 0)
        l:addChild(empty)
      end
    end
    U.int(c, "LastInteractedSlot", r.lastSlot or -1)
  elseif kind == "item_frame" or kind == "glow_item_frame" then
    if r.item then U.put(c, I.write(r.item, context, "Item")) end
    U.float(c, "ItemRotation", r.rotation or 0.0)
    U.float(c, "ItemDropChance", r.dropChance or 1.0)
  elseif kind == "structure_block" then
    writeStructure(c, r.structure, true)
  end
  return c
end

-- A chest the converter turns to the other kind ("VXL_ChestKind": a pair
-- in a row of its kind, on an output whose game joins each chest with the
-- chests of its kind beside it): the block is written as that kind, the
-- facing kept, and the stand-in reported.
local numberedChests = {["54"] = "chest", ["146"] = "trapped_chest"}
local chestNumbers = {chest = "54", trapped_chest = "146"}
local function chestOfKind(r, kind)
  local e = outputBlock(r.x, r.y, r.z)
  if e == nil or chestNumbers[kind] == nil then return end
  local name = numberedChests[e.id] or U.bare(e.id)
  if (name ~= "chest" and name ~= "trapped_chest") or name == kind then return end
  local id = numberedChests[e.id] and chestNumbers[kind] or (string.sub(e.id, 1, #e.id - #name) .. kind)
  Chunk:setBlock(r.x % 16, r.z % 16, r.y, id, e.meta, e.version, e.blockFormat)
  U.blockReplaced(name, kind, "the game of the output version would join it with the chests of its kind beside it")
end

local function writeJava(r, context)
  local version = javaVersionOut(context)
  local kind = r.kind
  if kind == "noteblock" then
    if version >= JAVA_FLAT then
      if r.note ~= nil then setOutputState(r, "note", tostring(r.note)) end
      return nil
    end
    -- Before 1.13 the pitch lives only here: a note block without it
    -- plays the lowest note. A block entity the converter queued (the input
    -- kept the pitch in the block) takes it from the input's state.
    if r.note == nil then
      local e = inputBlock(r.x, r.y, r.z, context)
      r.note = tonumber(e and stateValue(e.meta, "note") or "0") or 0
    end
  end
  if kind == "item_frame" or kind == "glow_item_frame" then return nil end
  local c = TagCompound.new("")
  if kind == "flower_pot" and version >= JAVA_FLAT and r.plant == nil then return nil end
  local idKind = kind
  if (kind == "chest" or kind == "trapped_chest") and r.be ~= nil then
    local other = U.val(r.be, "VXL_ChestKind")
    if other ~= nil then chestOfKind(r, other) end
  end
  if kind == "chest" then
    -- Bedrock writes "Chest" for trapped chests too: the block tells.
    local e = outputBlock(r.x, r.y, r.z)
    if e and U.bare(e.id) == "trapped_chest" then idKind = "trapped_chest" end
  end
  local id = U.idOf("blockEntities", idKind, context)
  -- Before 1.13, and on the consoles, a trapped chest is a chest whose
  -- block tells; an input that has no trapped chests of its own (a console
  -- save) has no output id for them in its tables either: from 1.13 on
  -- Java names them "trapped_chest".
  if id == nil and idKind == "trapped_chest" then
    id = version >= JAVA_FLAT and "trapped_chest" or U.idOf("blockEntities", "chest", context)
  end
  if id == nil then return nil end
  U.str(c, "id", version >= JAVA_NAMESPACED and ("minecraft:" .. id) or id)
  U.int(c, "x", r.x)
  U.int(c, "y", r.y)
  U.int(c, "z", r.z)
  U.byte(c, "keepPacked", 0)
  if r.name then U.str(c, "CustomName", version >= JAVA_FLAT and T.json(r.name) or r.name) end
  if containers[kind] then
    writeItems(c, "Items", r.items, context)
    if r.loot then U.str(c, "LootTable", r.loot) end
    if r.lootSeed then U.long(c, "LootTableSeed", r.lootSeed) end
  end
  if kind == "furnace" or kind == "blast_furnace" or kind == "smoker" then
    U.short(c, "BurnTime", r.burn or 0)
    U.short(c, "CookTime", r.cook or 0)
    U.short(c, "CookTimeTotal", r.cookTotal or 200)
  elseif kind == "brewing_stand" then
    U.byte(c, "Fuel", r.fuel or 0)
    U.short(c, "BrewTime", r.brew or 0)
  elseif kind == "noteblock" then
    U.byte(c, "note", r.note)
    U.byte(c, "powered", r.powered or 0)
  end
  if kind == "chest" and r.bedrockChest then
    -- Bedrock pairs chests in their block entities: the pair it names is
    -- the double chest (a chest that names none stands alone), whatever
    -- the neighbours would give. The other half of a "left" chest lies
    -- clockwise of its facing, of a "right" one counter-clockwise.
    local e = outputBlock(r.x, r.y, r.z)
    local facing = e and stateValue(e.meta, "facing")
    if facing and stateValue(e.meta, "type") then
      local side = "single"
      if r.pairx ~= nil and r.pairz ~= nil then
        local dx, dz = r.pairx - 16 * context.xOffset - r.x, r.pairz - 16 * context.zOffset - r.z
        local clockwise = {north = {1, 0}, east = {0, 1}, south = {-1, 0}, west = {0, -1}}
        local d = clockwise[facing]
        if d and dx == d[1] and dz == d[2] then
          side = "left"
        elseif d and dx == -d[1] and dz == -d[2] then
          side = "right"
        else
          side = nil -- not beside it along its front: the neighbours decide
        end
      end
      if side then setOutputState(r, "type", side) end
    end
  elseif kind == "shulker_box" and r.facing ~= nil and shulkerFacings[r.facing] then
    local e = outputBlock(r.x, r.y, r.z)
    if e and string.match(e.meta or "", "^%d+$") then
      -- Numbered blocks keep the facing as the data value, in the same order.
      Chunk:setBlock(r.x % 16, r.z % 16, r.y, e.id, tostring(r.facing), e.version, e.blockFormat)
    else
      setOutputState(r, "facing", shulkerFacings[r.facing])
    end
  elseif kind == "sign" or kind == "hanging_sign" then
    javaSign(r, c, version)
  elseif kind == "bed" then
    if version < JAVA_FLAT then
      U.int(c, "color", r.colour or colourFromJavaBlock(r, context, "bed") or 14)
    end
    recolourJavaBlock(r, "bed", r.colour)
  elseif kind == "banner" then
    -- Java from 1.13 keeps the base colour in the block's name only.
    if version < JAVA_FLAT then U.int(c, "Base", 15 - (r.colour or bannerColourFromJavaBlock(r, context) or 0)) end
    recolourJavaBlock(r, "banner", r.colour)
    local l = U.list(c, version >= JAVA_BANNER_NAMES and "patterns" or "Patterns")
    for _, p in ipairs(drawnPatterns(r, false, version, context)) do
      local pc = TagCompound.new("")
      if version >= JAVA_BANNER_NAMES then
        U.str(pc, "pattern", "minecraft:" .. (patternNames[p.code] or "base"))
        U.str(pc, "color", U.dyes[p.colour + 1] or "white")
      else
        U.str(pc, "Pattern", p.code)
        U.int(pc, "Color", version < JAVA_FLAT and 15 - p.colour or p.colour)
      end
      l:addChild(pc)
    end
  elseif kind == "skull" and version < JAVA_FLAT then
    -- The kind of head is the block's name from 1.13 on; before, and on
    -- the consoles, it is this number. A piglin head has none there: its
    -- block becomes a skeleton skull, and so does its number.
    local t, rot = skullFromInputBlock(r, context)
    local skullType = r.skullType or t or 0
    if skullType > 5 then
      U.blockReplaced("minecraft:piglin_head", "minecraft:skeleton_skull")
      skullType = 0
    end
    U.byte(c, "SkullType", skullType)
    U.byte(c, "Rot", math.floor(((r.rotation or rot or 0) % 360) / 22.5 + 0.5) % 16)
  elseif kind == "skull" then
    if r.skullType ~= nil then
      local names = {[0] = "skeleton_skull", "wither_skeleton_skull", "zombie_head", "player_head",
                     "creeper_head", "dragon_head", "piglin_head"}
      local e = outputBlock(r.x, r.y, r.z)
      local base = names[r.skullType]
      if base == "piglin_head" and version < JAVA_PIGLIN_HEAD then
        -- Older versions have no piglin head: a skeleton skull, as there.
        U.blockReplaced("minecraft:piglin_head", "minecraft:skeleton_skull")
        base = "skeleton_skull"
      end
      if e and base then
        local wall = string.find(U.bare(e.id), "_wall_", 1, true) ~= nil
        local want = base
        if wall then want = string.gsub(base, "_skull$", "_wall_skull"):gsub("_head$", "_wall_head") end
        local meta = e.meta or ""
        if not wall then
          local rot = math.floor(((r.rotation or 0) % 360) / 22.5 + 0.5) % 16
          if string.find(meta, "rotation=", 1, true) then
            meta = string.gsub(meta, "rotation=%d+", "rotation=" .. rot)
          end
        end
        Chunk:setBlock(r.x % 16, r.z % 16, r.y, "minecraft:" .. want, meta, e.version, e.blockFormat)
      end
    end
    if r.owner then
      if version >= JAVA_BANNER_NAMES then
        U.str(U.compound(c, "profile"), "name", r.owner)
      else
        U.str(U.compound(c, "SkullOwner"), "Name", r.owner)
      end
    end
  elseif kind == "flower_pot" then
    if r.plant == nil and version < JAVA_FLAT then
      -- Java from 1.13 names the plant in the pot's block alone (its pots
      -- have no block entity: this one was queued for the output's).
      local e = inputBlock(r.x, r.y, r.z, context)
      local inner = e and string.match(U.bare(e.id), "^potted_(.*)$")
      if inner then
        r.plant = "minecraft:" .. (pottedPlant[inner] or inner)
        r.plantMeta = pottedPlantStates
      end
    end
    if r.plant and version < JAVA_FLAT then
      -- Before 1.13 the pot's block entity holds the plant as an item: the
      -- plant block's number (each pottable plant's item has its block's
      -- number) and data, which the game reads as well as a name.
      local id = string.match(r.plant, "^%d+$") and r.plant or U.ns(r.plant)
      local m = ConversionTable:lookup("blocks", id, r.plantMeta or "", context.versionIn)
      if not m.valid and r.plantMeta then m = ConversionTable:lookup("blocks", id, "", context.versionIn) end
      local number = m.valid and tonumber(m.id)
      if number and number ~= 0 and not pottableNumbers[number] then
        -- The nearest block the output has is no plant its pots take: the
        -- nearest one they do.
        local standIn = pottedStandIns[U.bare(id)] or "minecraft:dead_bush"
        U.blockReplaced(id .. " in a flower pot", standIn .. " in a flower pot")
        m = ConversionTable:lookup("blocks", standIn, pottedPlantStates, context.versionIn)
        number = m.valid and tonumber(m.id)
      elseif number and number ~= 0 and (pottedSince[U.bare(id)] or JAVA_FLAT) > JAVA_FLAT then
        -- A plant that came after the numbered pots: the tables gave the
        -- nearest older plant (by its number and data, as the pot keeps it).
        U.blockReplaced(id .. " in a flower pot",
                        string.format("%s:%s in a flower pot", pottedNames[number] or tostring(number), m.meta or "0"))
      end
      if number and number ~= 0 then
        U.int(c, "Item", number)
        U.int(c, "Data", tonumber(m.meta) or 0)
      end
    end
    -- From 1.13 Java keeps the plant in the block ("potted_<plant>") and
    -- has no block entity for it.
    if r.plant and version >= JAVA_FLAT then
      local e = outputBlock(r.x, r.y, r.z)
      if e then
        local id = string.match(r.plant, "^%d+$") and r.plant or U.ns(r.plant)
        local m = ConversionTable:lookup("blocks", id, r.plantMeta or "", context.versionIn)
        if not m.valid and r.plantMeta then m = ConversionTable:lookup("blocks", id, "", context.versionIn) end
        local plant = m.valid and U.bare(m.id) or U.bare(r.plant)
        local pot = "minecraft:potted_" .. (pottedJava[plant] or plant)
        if (pottedSince[plant] or math.huge) > version then
          -- No pot of this plant in the output version: an empty pot.
          U.blockReplaced((string.match(r.plant, "^%d+$") and r.plant or U.ns(r.plant)) .. " in a flower pot",
                          "minecraft:flower_pot")
          pot = "minecraft:flower_pot"
        end
        Chunk:setBlock(r.x % 16, r.z % 16, r.y, pot, "", e.version, e.blockFormat)
      end
      return nil
    end
  elseif kind == "jukebox" then
    if r.record then
      U.put(c, I.write(r.record, context, version >= JAVA_BANNER_NAMES and "RecordItem" or "RecordItem"))
      -- The game gives the disc back by the block's state.
      setOutputState(r, "has_record", "true")
    end
  elseif kind == "lectern" then
    if r.book then
      U.put(c, I.write(r.book, context, "Book"))
      U.int(c, "Page", r.page or 0)
      -- Java shows the book by the block's state; Bedrock by the entity.
      setOutputState(r, "has_book", "true")
    end
  elseif kind == "mob_spawner" then
    writeJavaSpawner(c, r, context)
    U.short(c, "Delay", r.delay or 20)
    U.short(c, "MinSpawnDelay", r.minDelay or 200)
    U.short(c, "MaxSpawnDelay", r.maxDelay or 800)
    U.short(c, "SpawnCount", r.spawnCount or 4)
    U.short(c, "MaxNearbyEntities", r.maxNearby or 6)
    U.short(c, "RequiredPlayerRange", r.playerRange or 16)
    U.short(c, "SpawnRange", r.spawnRange or 4)
  elseif kind == "command_block" then
    U.str(c, "Command", r.command or "")
    U.byte(c, "auto", r.auto)
    U.byte(c, "powered", r.powered)
    U.byte(c, "TrackOutput", r.trackOutput)
    U.int(c, "SuccessCount", r.successCount or 0)
    U.str(c, "LastOutput", r.lastOutput or "")
  elseif kind == "end_gateway" then
    U.long(c, "Age", r.age or 0)
    if r.exit then
      local a = U.put(c, TagIntArray.new("exit_portal", 3))
      for i = 1, 3 do a:setInt((i - 1) * 4, r.exit[i] & 0xFFFFFFFF) end
    end
  elseif kind == "campfire" then
    local times = U.put(c, TagIntArray.new("CookingTimes", 4))
    local totals = U.put(c, TagIntArray.new("CookingTotalTimes", 4))
    for i = 0, 3 do totals:setInt(i * 4, 600) end
  elseif kind == "brushable_block" then
    if r.item then U.put(c, I.write(r.item, context, "item")) end
    if r.loot then U.str(c, "LootTable", r.loot) end
  elseif kind == "decorated_pot" then
    local l = U.list(c, "sherds")
    for _, s in ipairs(r.sherds or {}) do l:addChild(TagString.new("", U.ns(s))) end
    if r.item then U.put(c, I.write(r.item, context, "item")) end
  elseif kind == "chiseled_bookshelf" then
    U.int(c, "last_interacted_slot", r.lastSlot or -1)
  elseif kind == "structure_block" then
    writeStructure(c, r.structure, false)
  end
  return c
end

-- Item frames: a block entity on Bedrock, an entity on Java and the
-- consoles. Before 1.13 (and on the consoles) a frame hangs on one of four
-- walls (south, west, north, east) and there are no glowing frames: one on a
-- floor or a ceiling has no place (nil), a glowing one becomes a frame.
local JAVA_FRAME_DIRECTIONS = V.JAVA_FLAT
local frameWallOfDirection = {[2] = 2, [3] = 0, [4] = 1, [5] = 3}
local function javaFrameEntity(r, context)
  local e = TagCompound.new("")
  -- Facing from the Bedrock frame block's "facing_direction" (the order of
  -- Java's six directions).
  local facing = bedrockFrameFacing(inputBlock(r.x, r.y, r.z, context)) or 3
  if javaVersionOut(context) < JAVA_FRAME_DIRECTIONS then
    facing = frameWallOfDirection[facing]
    if facing == nil then return nil end
  end
  local id = U.idOf("blockEntities", r.kind, context)
  if id == nil and r.kind ~= "item_frame" then
    id = U.idOf("blockEntities", "item_frame", context)
    -- Kept as a frame with its item: written, so not counted as left out;
    -- the warning says what became of it.
    if id ~= nil then U.replaced(r.kind, id) end
  end
  id = id or r.kind
  U.str(e, "id", javaVersionOut(context) >= JAVA_NAMESPACED and ("minecraft:" .. id) or id)
  local pos = U.list(e, "Pos")
  pos:addChild(TagDouble.new("", r.x + 0.5))
  pos:addChild(TagDouble.new("", r.y + 0.5))
  pos:addChild(TagDouble.new("", r.z + 0.5))
  U.int(e, "TileX", r.x)
  U.int(e, "TileY", r.y)
  U.int(e, "TileZ", r.z)
  U.byte(e, "Facing", facing)
  U.put(e, TagByte.new("ItemRotation", math.floor((r.rotation or 0) / 45 + 0.5) % 8))
  U.float(e, "ItemDropChance", r.dropChance or 1.0)
  if r.item then U.put(e, I.write(r.item, context, "Item")) end
  local rot = U.list(e, "Rotation")
  rot:addChild(TagFloat.new("", 0.0))
  rot:addChild(TagFloat.new("", 0.0))
  return e
end

local bedrockFrameKinds = {ItemFrame = "item_frame", GlowItemFrame = "glow_item_frame"}

-- A block entity left out: counted under its id and, where it held items,
-- their kinds, so that the report names what went with it.
local function droppedWithItems(be, id)
  local names, seen = {}, {}
  local function add(item)
    if item == nil or item.type ~= TYPE.COMPOUND then return end
    local n = U.val(item, "id") or U.val(item, "Name")
    if type(n) == "string" and n ~= "" and not seen[n] then
      seen[n] = true
      names[#names + 1] = U.bare(n)
    end
  end
  for _, it in ipairs(U.children(U.get(be, "Items"))) do add(it) end
  for _, key in ipairs({"Book", "RecordItem", "item", "Item"}) do add(U.get(be, key)) end
  table.sort(names)
  if #names == 0 then
    U.dropped(id)
  else
    U.dropped(id .. " holding " .. table.concat(names, ", "))
  end
end

local hangingSignIds = {hanging_sign = true, HangingSign = true}

-- Kind of an input block entity; nil when it is not one these scripts know.
local function kindOf(be, context)
  local queued = U.val(be, "VXL_QueuedTileEntity")
  if queued then return queued, true end
  local id = U.val(be, "id")
  if id == nil then return nil end
  local kind = U.kindOf("blockEntities", id, context)
  -- Bedrock's frames are known whatever the output has: a kind of frame it
  -- lacks becomes its frame (javaFrameEntity).
  if kind == nil and context.editionIn == U.BEDROCK then kind = bedrockFrameKinds[id] end
  -- So are hanging signs (Java's id or Bedrock's): an output without them
  -- has them as signs.
  if kind == nil and hangingSignIds[U.bare(id)] then kind = "hanging_sign" end
  if kind ~= nil and handled[kind] then
    return kind, false, id
  end
  -- A kind these scripts know that the output version lacks (a lectern
  -- for Java before 1.14): the fourth value says so.
  if kind == nil and Database ~= nil then
    local known = Database:find(context.editionIn, "blockEntities", id, "", context.versionIn)
    if known.valid and handled[known.name] then return nil, false, id, true end
  end
  return nil, false, id
end

B.kindOf = kindOf
B.read = read

local function writeOut(r, context)
  if context.editionOut == U.BEDROCK then
    return writeBedrock(r, context)
  end
  return writeJava(r, context)
end

-- Hanging signs came in 1.20 in both editions. Before, the block becomes
-- the sign of its wood, and its block entity that sign's, with its text.
local BEDROCK_HANGING_SIGNS = 20000000
local function hangingSignKept(context)
  if context.editionOut == U.BEDROCK then return context.versionOut >= BEDROCK_HANGING_SIGNS end
  return javaVersionOut(context) >= JAVA_SIGN_SIDES
end

-- The keys of the other layout of a sign, which a sign of the input's own
-- edition may carry: two-sided signs' on a one-sided output, and back.
local function otherSignKeys(context)
  if context.editionOut == U.BEDROCK then
    if context.versionOut < BEDROCK_SIGN_SIDES then return {"FrontText", "BackText", "IsWaxed"} end
    return {"Text", "TextOwner", "SignTextColor", "IgnoreLighting", "PersistFormatting",
            "TextIgnoreLegacyBugResolved"}
  end
  if javaVersionOut(context) < JAVA_SIGN_SIDES then return {"front_text", "back_text", "is_waxed"} end
  return {"Text1", "Text2", "Text3", "Text4", "Color", "GlowingText"}
end

local function removeChild(c, name)
  while c:contains(name) do
    local row = c.lastFound:getRow()
    if row < 0 then break end
    c:removeChild(row)
  end
end

-- A hanging sign on a wall hangs from the block at one of its sides (left
-- or right of the way it faces); the wall sign it becomes stands against a
-- block behind it. So the wall sign faces away from the hanging sign's
-- support: the side whose block is not air, or, where one side lies in
-- another chunk, that side unless it is the only one known to hold a block.
local horizontal = {[2] = {0, -1}, [3] = {0, 1}, [4] = {-1, 0}, [5] = {1, 0}}
local facingIndex = {north = 2, south = 3, west = 4, east = 5}
local noSupport = {air = true, cave_air = true, void_air = true, water = true, flowing_water = true,
                   lava = true, flowing_lava = true}

local function wallHangingFacing(r, context)
  local e = inputBlock(r.x, r.y, r.z, context)
  if e == nil then return nil end
  local name = U.bare(e.id)
  local facing
  if string.find(name, "_wall_hanging_sign$") then
    facing = facingIndex[stateValue(e.meta, "facing") or ""]
  elseif string.find(name, "_hanging_sign$") and (stateValue(e.meta, "1_hanging") or stateValue(e.meta, "hanging")) == "0" then
    facing = tonumber(stateValue(e.meta, "3_facing_direction") or stateValue(e.meta, "facing_direction") or "")
  end
  local d = facing and horizontal[facing]
  if d == nil then return nil end
  local known, unknown = nil, nil
  for _, side in ipairs({{d[2], -d[1]}, {-d[2], d[1]}}) do
    local lx, lz = r.x % 16 + side[1], r.z % 16 + side[2]
    local toward
    for f, v in pairs(horizontal) do
      if v[1] == -side[1] and v[2] == -side[2] then toward = f end
    end
    if lx < 0 or lx > 15 or lz < 0 or lz > 15 then
      unknown = unknown or toward
    else
      local n = inputBlock(r.x + side[1], r.y, r.z + side[2], context)
      if n and not noSupport[U.bare(n.id)] then known = known or toward end
    end
  end
  return known or unknown
end

-- Turns the wall sign of the output to `facing` (Java's order of the
-- directions): named states, Java's "facing" or a data value (Java's
-- numbered wall sign is 68, its data the facing). A Java
-- output's standing sign (what the tables give a Bedrock hanging sign,
-- which is one block on a wall or under a ceiling) becomes the wall sign
-- of its wood: 63 to 68, "sign" or "standing_sign" to "wall_sign",
-- "<wood>_sign" to "<wood>_wall_sign".
local directionNames = {[2] = "north", [3] = "south", [4] = "west", [5] = "east"}
local function javaWallSignOf(e)
  if e.id == "63" then return "68", tostring(e.meta) end
  local name = U.bare(e.id)
  local wood = string.match(name, "^(.-)_sign$")
  if name == "sign" or name == "standing_sign" then
    wood = nil
  elseif wood == nil or string.find(wood, "_wall$") or string.find(wood, "_hanging$") then
    return nil
  end
  local prefix = string.sub(e.id, 1, #e.id - #name)
  local meta = "facing=north"
  local wet = stateValue(e.meta, "waterlogged")
  if wet then meta = meta .. ",waterlogged=" .. wet end
  return prefix .. (wood and (wood .. "_wall_sign") or "wall_sign"), meta
end

local function turnWallSign(r, facing, context)
  local e = outputBlock(r.x, r.y, r.z)
  if e == nil then return end
  local id = e.id
  local meta = e.meta or ""
  local java = context.editionOut ~= U.BEDROCK
  if not string.find(U.bare(id), "wall_sign$") and not (java and id == "68") then
    if not java then return end
    id, meta = javaWallSignOf(e)
    if id == nil then return end
  end
  if string.match(meta, "^%d+$") then
    meta = tostring(facing)
  elseif stateValue(meta, "facing") then
    meta = string.gsub(meta, "facing=%a+", "facing=" .. directionNames[facing])
  else
    meta = string.gsub(meta, "facing_direction=%d+", "facing_direction=" .. facing)
  end
  if meta ~= e.meta or id ~= e.id then Chunk:setBlock(r.x % 16, r.z % 16, r.y, id, meta, e.version, e.blockFormat) end
end

-- The blocks a block entity stands on, by the output's edition: Lua
-- patterns of the bare block name, by kind (or, for Bedrock kinds these
-- scripts pass through as they are, by id). The game shows a block entity
-- only on a block of its own kind, so one on a block written as a stand-in
-- of another kind (a bookshelf for a lectern, a gold block for a bell, a
-- slab for a soul campfire) is left out and counted, with the items it
-- held.
-- Java's named blocks: a kind not listed stands on the block of its own
-- name. Bedrock: the kinds whose block some Bedrock version offered lacks
-- (by the block tables, which give such a version a stand-in); kinds every
-- version has are not looked at.
local ownBlocks = {
  java = {
    chest = {"^chest$", "^trapped_chest$"}, sign = {"sign$"}, hanging_sign = {"hanging_sign$"},
    banner = {"banner$"}, bed = {"_bed$"}, skull = {"_skull$", "_head$"}, flower_pot = {"^flower_pot$", "^potted_"},
    shulker_box = {"shulker_box$"}, mob_spawner = {"^spawner$"}, command_block = {"command_block$"},
    piston = {"^moving_piston$"}, beehive = {"^beehive$", "^bee_nest$"}, campfire = {"campfire$"},
    brushable_block = {"^suspicious_"},
  },
  bedrock = {
    blast_furnace = {"^blast_furnace$", "^lit_blast_furnace$"}, smoker = {"^smoker$", "^lit_smoker$"},
    barrel = {"^barrel$"}, lectern = {"^lectern$"}, bell = {"^bell$"}, campfire = {"^campfire$", "^soul_campfire$"},
    jigsaw = {"^jigsaw$"}, conduit = {"^conduit$"}, beehive = {"^beehive$", "^bee_nest$"},
    sculk_sensor = {"^sculk_sensor$", "^calibrated_sculk_sensor$"},
    calibrated_sculk_sensor = {"^calibrated_sculk_sensor$"}, sculk_catalyst = {"^sculk_catalyst$"},
    sculk_shrieker = {"^sculk_shrieker$"}, chiseled_bookshelf = {"^chiseled_bookshelf$"},
    brushable_block = {"^suspicious_sand$", "^suspicious_gravel$"}, decorated_pot = {"^decorated_pot$"},
    crafter = {"^crafter$"}, trial_spawner = {"^trial_spawner$"}, vault = {"^vault$"},
    Lodestone = {"^lodestone$"}, SporeBlossom = {"^spore_blossom$"},
  },
}

-- Whether the output block at x, y, z is one a block entity of `kind`
-- stands on. On Java, air or no block is left to the caller; on Bedrock a
-- kind not listed is not looked at, and no block is no block of its kind.
local function onOwnBlock(kind, x, y, z, context)
  local bedrock = context.editionOut == U.BEDROCK
  local patterns = ownBlocks[bedrock and "bedrock" or "java"][kind]
  if bedrock and patterns == nil then return true end
  local e = outputBlock(x, y, z)
  if e == nil then return not bedrock end
  local name = U.bare(e.id)
  if not bedrock and name == "air" then return true end
  if patterns == nil then return name == kind end
  for _, pattern in ipairs(patterns) do
    if string.find(name, pattern) then return true end
  end
  return false
end

-- Within one edition the input's own fields stay (bees of a hive, a
-- structure block's settings...); the rebuilt ones replace theirs.
function B.write(r, context)
  if r.kind == "hanging_sign" and not hangingSignKept(context) then
    r.kindIn = r.kind
    r.kind = "sign"
    local facing = wallHangingFacing(r, context)
    if facing then turnWallSign(r, facing, context) end
  end
  if context.editionOut == U.BEDROCK and not onOwnBlock(r.kind, r.x, r.y, r.z, context) then
    if r.be ~= nil then
      droppedWithItems(r.be, U.val(r.be, "id") or r.kind)
    else
      U.dropped(r.kind)
    end
    return nil
  end
  local c = writeOut(r, context)
  if c ~= nil and context.editionOut == U.JAVA and context.versionOut >= JAVA_FLAT
     and not onOwnBlock(r.kind, r.x, r.y, r.z, context) then
    -- A block entity stands only on a block of its own kind.
    droppedWithItems(r.be or c, U.val(r.be or c, "id") or r.kind)
    return nil
  end
  if c == nil then
    if r.be ~= nil and U.val(r.be, "VXL_QueuedTileEntity") == nil
       and U.idOf("blockEntities", r.kind, context) == nil then
      -- A block entity stands only on a block of its own kind: one the
      -- output version lacks is left out (its block became another), and
      -- counted.
      droppedWithItems(r.be, U.val(r.be, "id") or r.kind)
    end
    return nil
  end
  if r.be == nil or context.editionIn ~= context.editionOut or U.val(r.be, "VXL_QueuedTileEntity") ~= nil then
    return c
  end
  local keep = r.be:clone()
  removeChild(keep, "VXL_ChestKind")
  if r.kind == "sign" or r.kind == "hanging_sign" then
    for _, name in ipairs(otherSignKeys(context)) do removeChild(keep, name) end
  elseif r.kind == "banner" then
    -- The patterns are written afresh in the output version's list and
    -- numbering; before 1.13 the base colour is the block entity's, from
    -- then on the block's alone.
    for _, name in ipairs({"Patterns", "patterns", "Base"}) do removeChild(keep, name) end
  elseif r.kind == "mob_spawner" then
    if not context.earlyConsole and javaVersionIn(context) == javaVersionOut(context) then
      -- Within one version the input's own fields stay whole, with every
      -- tag of each mob they name.
      for _, name in ipairs(spawnerKeys) do removeChild(c, name) end
    else
      -- The mob is written afresh in the output version's form: none of
      -- the input's forms may stay beside it.
      for _, name in ipairs(spawnerKeys) do removeChild(keep, name) end
    end
  end
  -- Items among the kept fields (a vault's key) in the output's forms.
  I.reformHeld(keep, context, c)
  for _, child in ipairs(U.children(c)) do
    U.put(keep, child:clone())
  end
  return keep
end

-- A block entity of the same edition that these scripts do not know: it
-- stays as it is, moved with its chunk.
local function passThrough(be, context)
  local c = be:clone()
  U.int(c, "x", U.val(be, "x", 0) - 16 * context.xOffset)
  U.int(c, "z", U.val(be, "z", 0) - 16 * context.zOffset)
  if context.raise then U.int(c, "y", U.val(be, "y", 0) + 64) end
  if context.editionOut == U.BEDROCK
     and not onOwnBlock(U.val(be, "id") or "", U.val(c, "x", 0), U.val(c, "y", 0), U.val(c, "z", 0), context) then
    droppedWithItems(be, U.val(be, "id"))
    return nil
  end
  I.reformHeld(c, context)
  return c
end

-- A frame's block entity, rebuilt by `write`, and its block; nil (and
-- the frame reported as left out, `label` naming it) when the output has no
-- place for the block.
local function bedrockFrame(r, facing, label, write, context)
  local c = write(r, context)
  if c == nil then return nil end
  local why = placeBedrockFrame(r, facing, U.get(c, "Item"), context)
  if why == nil then return c end
  ConverterWorker:ReportDroppedEntity(label .. " (" .. why .. ")")
  -- No frame block without its block entity.
  local e = outputBlock(r.x, r.y, r.z)
  if e and (U.bare(e.id) == "frame" or U.bare(e.id) == "glow_frame") then
    local air = context.versionOut < BEDROCK_NAMED_STATES and "0" or ""
    Chunk:setBlock(r.x % 16, r.z % 16, r.y, "minecraft:air", air, context.versionOut, 0)
  end
  return nil
end

-- Java's "Facing" of a frame: six directions from 1.13, before (and on the
-- consoles) the four walls as south, west, north, east.
local frameFacingOfWall = {[0] = 3, [1] = 4, [2] = 2, [3] = 5}
local function javaFrameFacing(e, context)
  local facing = U.val(e, "Facing", 3)
  if javaVersionIn(context) < JAVA_FRAME_DIRECTIONS then return frameFacingOfWall[facing & 3] end
  if facing < 0 or facing > 5 then return nil end
  return facing
end

-- Java item frame entities -> Bedrock frames.
local function framesFromJava(entities, out, seen, context)
  for _, e in ipairs(U.children(entities)) do
    local id = U.kindOf("blockEntities", U.val(e, "id"), context)
    local facing = (id == "item_frame" or id == "glow_item_frame") and javaFrameFacing(e, context)
    if facing == nil then
      ConverterWorker:ReportDroppedEntity(U.val(e, "id") .. " (facing nowhere)")
    elseif facing then
      local r = {kind = id}
      r.x = U.val(e, "TileX", 0) - 16 * context.xOffset
      r.y = U.val(e, "TileY", 0) + (context.raise and 64 or 0)
      r.z = U.val(e, "TileZ", 0) - 16 * context.zOffset
      local item = U.get(e, "Item")
      if item then r.item = I.read(item, context) end
      r.rotation = U.val(e, "ItemRotation", 0) * 45.0
      r.dropChance = U.val(e, "ItemDropChance", 1.0)
      local key = r.x .. "," .. r.y .. "," .. r.z
      if not seen[key] then
        seen[key] = true
        local c = bedrockFrame(r, facing, U.val(e, "id"), writeBedrock, context)
        if c ~= nil then out:addChild(c) end
      end
    end
  end
end

-- Whether the input's entities go over as they are: within one edition,
-- and on Java only to its own version. The game upgrades entities only from
-- the version a file is stamped with, which is the output's: older Java
-- entities are rebuilt in the output version's form (as they are between
-- editions), and so are newer ones for an older target. Bedrock actors of
-- another Bedrock version keep their fields but take the output version's
-- ids (VXL.entities.keep).
-- Console entities of an early save (context.earlyConsole) are rebuilt in
-- the output's form as well.
local function entitiesKept(context)
  if context.editionIn ~= context.editionOut then return false end
  if VXL.entities ~= nil and context.earlyConsole then return false end
  if VXL.entities == nil or context.editionIn ~= U.JAVA then return true end
  return context.versionIn == context.versionOut
end

function B.convertChunk(compound, context)
  if context.editionOut == U.RENDER then return compound end
  local result = TagCompound.new("")
  -- Java from 1.18 hands its lists under their own names.
  local inList = U.get(compound, "TileEntities") or U.get(compound, "block_entities")
  local inEntities = U.get(compound, "Entities") or U.get(compound, "entities")
  local out = U.list(result, "TileEntities")
  local sameEdition = context.editionIn == context.editionOut
  -- An early console chunk tells by the ids of its entities or of its
  -- block entities ("Pig", "Sign"), whichever it holds.
  if context.editionIn == U.CONSOLE and VXL.entities ~= nil then
    context.earlyConsole = VXL.entities.earlyForms(inEntities) or VXL.entities.earlyForms(inList)
  end
  local keepEntities = entitiesKept(context)
  local entitiesOut = nil
  if inEntities ~= nil then
    if keepEntities and VXL.entities ~= nil and context.editionIn == U.BEDROCK
       and context.versionIn ~= context.versionOut then
      entitiesOut = U.list(result, "Entities")
      VXL.entities.keep(inEntities, entitiesOut, context)
    elseif keepEntities then
      local copy = inEntities:clone()
      copy.name = "Entities"
      U.put(result, copy)
      entitiesOut = copy
    else
      entitiesOut = U.list(result, "Entities")
    end
  end
  local seen = {}
  local queued = {}
  for _, be in ipairs(U.children(inList)) do
    local kind, isQueued, id, lacking = kindOf(be, context)
    if kind == nil and lacking then
      -- Known, but the output version has no such kind: not kept on the
      -- block that stands in for its own.
      droppedWithItems(be, id)
    elseif kind == nil and sameEdition then
      local c = passThrough(be, context)
      if c ~= nil then out:addChild(c) end
    elseif kind == nil then
      if context.editionIn == U.BEDROCK and id == "Cauldron" then
        local loss = cauldronLoss(be)
        if loss then U.dropped("Cauldron (" .. loss .. ")") end
      elseif not (context.editionIn == U.BEDROCK and bedrockOnlyState[id or ""]) then
        U.dropped(id or "?")
      end
    elseif isQueued then
      queued[#queued + 1] = {be = be, kind = kind}
    else
      -- One damaged block entity costs only itself, not the chunk's list.
      local ok = pcall(function()
        local r = read(be, kind, context, false)
        if (kind == "item_frame" or kind == "glow_item_frame") and context.editionOut ~= U.BEDROCK then
          if context.entities ~= false then
            local frame = javaFrameEntity(r, context)
            if frame ~= nil then
              entitiesOut = entitiesOut or U.list(result, "Entities")
              entitiesOut:addChild(frame)
            else
              ConverterWorker:ReportDroppedEntity((id or kind) .. " (on a floor or a ceiling)")
            end
          end
        else
          local c
          local facing = (kind == "item_frame" or kind == "glow_item_frame")
                         and bedrockFrameFacing(inputBlock(r.x, r.y, r.z, context))
          if facing then
            -- The frame's block in the output version's layout, whatever
            -- the block tables made of it.
            c = bedrockFrame(r, facing, id or kind, B.write, context)
          else
            c = B.write(r, context)
          end
          local key = r.x .. "," .. r.y .. "," .. r.z
          if c ~= nil and not seen[key] then
            seen[key] = true
            out:addChild(c)
          end
        end
      end)
      if not ok then U.dropped((id or kind) .. " (damaged)") end
    end
  end
  -- Queued entries fill positions that no input block entity took.
  for _, q in ipairs(queued) do
    local r = read(q.be, q.kind, context, true)
    local key = r.x .. "," .. r.y .. "," .. r.z
    if not seen[key] then
      local c = B.write(r, context)
      if c ~= nil then
        seen[key] = true
        out:addChild(c)
      end
    end
  end
  if context.editionIn ~= U.BEDROCK and context.editionOut == U.BEDROCK and inEntities ~= nil then
    framesFromJava(inEntities, out, seen, context)
  end
  if VXL.entities ~= nil and not keepEntities then
    VXL.entities.convert(compound, result, context)
  end
  return result
end

return B
