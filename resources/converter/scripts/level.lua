-- level.dat: the common fields are read from the input into one record
-- and the output edition's whole root is built from it.
local U = VXL.util
local V = VXL.versions
local L = {}

local JAVA_WORLDGEN = V.JAVA_NAMED_DIMENSIONS -- 1.16: "WorldGenSettings"

-- Bedrock's spawn height that means "find the ground".
local FIND_GROUND = 32767

-- Game rules that both editions have (Java name -> Bedrock name); values
-- are "true"/"false" or a number text on Java, bytes or ints on Bedrock.
local rules = {
  commandBlockOutput = "commandblockoutput", doDaylightCycle = "dodaylightcycle",
  doEntityDrops = "doentitydrops", doFireTick = "dofiretick", doMobLoot = "domobloot",
  doMobSpawning = "domobspawning", doTileDrops = "dotiledrops", doWeatherCycle = "doweathercycle",
  drowningDamage = "drowningdamage", fallDamage = "falldamage", fireDamage = "firedamage",
  freezeDamage = "freezedamage", keepInventory = "keepinventory", mobGriefing = "mobgriefing",
  naturalRegeneration = "naturalregeneration", sendCommandFeedback = "sendcommandfeedback",
  showDeathMessages = "showdeathmessages", doInsomnia = "doinsomnia",
  doImmediateRespawn = "doimmediaterespawn", doLimitedCrafting = "dolimitedcrafting",
  randomTickSpeed = "randomtickspeed", spawnRadius = "spawnradius",
  maxCommandChainLength = "maxcommandchainlength", playersSleepingPercentage = "playerssleepingpercentage",
}
local numericRules = {randomTickSpeed = true, spawnRadius = true, maxCommandChainLength = true,
                      playersSleepingPercentage = true}

-- Bedrock's game rules that Java has no counterpart of: a Java world (or a
-- console save) takes its own defaults for them, and the finished page
-- names them. Bedrock's TNT drop decay is Java's from 1.19.3, which has
-- it under its own name.
local bedrockOnlyRules = {
  "commandblocksenabled", "functioncommandlimit", "locatorbar", "projectilescanbreakblocks", "pvp",
  "recipesunlock", "respawnblocksexplode", "showbordereffect", "showcoordinates", "showdaysplayed",
  "showrecipemessages", "showtags", "tntexplodes", "tntexplosiondropdecay",
}
local JAVA_TNT_DROP_DECAY = 3218 -- 1.19.3

-- Half the side of a console world's overworld, in blocks (27 chunks).
local CONSOLE_HALF_BLOCKS = 27 * 16

local function warn(text)
  ConverterWorker:Warn(text)
end


-- ------------------------------------------------------------- flat worlds
--
-- A flat world's generator lays its layers from the bottom of the world up:
-- y -64 on Java from 1.18 and on Bedrock from 1.18, y 0 before and on the
-- consoles. A converted world keeps its blocks' heights (raised by 64 when
-- the depth fixer raises it), so the output's layers start where the input's
-- did: an air layer lifts them, a cut removes what the depth fixer cut.
--
-- Layers are kept as {block, height} with the block under its Java name of
-- 1.13 on ("grass_block"), biomes under their number, which Java before
-- 1.18 and Bedrock share.

local DEFAULT_LAYERS = {{"bedrock", 1}, {"dirt", 2}, {"grass_block", 1}}

-- Numbered block ids (Java before 1.13, Bedrock before 1.13's names) and
-- the names that differ from the Java 1.13 name.
local blockByNumber = {[0] = "air", "stone", "grass_block", "dirt", "cobblestone", "oak_planks", nil,
                       "bedrock", "water", "water", "lava", "lava", "sand", "gravel"}
blockByNumber[24] = "sandstone"
blockByNumber[35] = "white_wool"
blockByNumber[49] = "obsidian"
blockByNumber[78] = "snow"
blockByNumber[79] = "ice"
blockByNumber[80] = "snow_block"
blockByNumber[82] = "clay"
blockByNumber[87] = "netherrack"
blockByNumber[121] = "end_stone"
local numberOfBlock = {}
for n, name in pairs(blockByNumber) do numberOfBlock[name] = n end
-- Still water and lava, not the flowing kinds.
numberOfBlock.water, numberOfBlock.lava = 9, 11
-- Names of the numbered eras that are not the 1.13 name.
local oldBlockNames = {grass_block = "grass", snow = "snow_layer", snow_block = "snow", white_wool = "wool",
                       oak_planks = "planks"}
local fromOldBlockName = {}
for new, old in pairs(oldBlockNames) do fromOldBlockName[old] = new end

-- A block as Bedrock `version` names it.
local function bedrockBlockName(name, version)
  if name == "grass_block" and version < V.BEDROCK_GRASS_BLOCK then return "grass" end
  if name == "white_wool" and version < 19070000 then return "wool" end
  if name == "oak_planks" and version < 20050000 then return "planks" end
  if name == "snow" then return "snow_layer" end
  if name == "snow_block" then return "snow" end
  return name
end

-- Biomes by number, with their Java names (before 1.18, from 1.18 where it
-- renamed them). Others convert as plains.
local biomes = {
  [0] = {"ocean"}, {"plains"}, {"desert"}, {"mountains", "windswept_hills"}, {"forest"}, {"taiga"},
  {"swamp"}, {"river"}, {"nether_wastes"}, {"the_end"}, {"frozen_ocean"}, {"frozen_river"},
  {"snowy_tundra", "snowy_plains"}, nil, {"mushroom_fields"}, nil, {"beach"},
}
biomes[21] = {"jungle"}
biomes[24] = {"deep_ocean"}
biomes[25] = {"stone_shore", "stony_shore"}
biomes[26] = {"snowy_beach"}
biomes[27] = {"birch_forest"}
biomes[29] = {"dark_forest"}
biomes[30] = {"snowy_taiga"}
biomes[35] = {"savanna"}
biomes[37] = {"badlands"}
local biomeByName = {nether = 8}
for n, names in pairs(biomes) do
  for _, name in ipairs(names) do biomeByName[name] = n end
end

-- The number of a biome's name or number text; a biome this table does
-- not know becomes plains, with a warning.
local function biomeNumber(name)
  local n = tonumber(name)
  if n then n = math.tointeger(n) else n = biomeByName[U.bare(name or "plains")] end
  if n == nil or biomes[n] == nil then
    warn("The flat world's biome \"" .. tostring(name) .. "\" has no counterpart: the output's flat world is plains.")
    return 1
  end
  return n
end

local function javaBiomeName(n, version)
  local names = biomes[n] or biomes[1]
  if n == 8 and version < JAVA_WORLDGEN then return "minecraft:nether" end
  if version >= V.JAVA_TALL and names[2] then return "minecraft:" .. names[2] end
  return "minecraft:" .. names[1]
end

-- The 1.13 name of an input layer's block ("7", "minecraft:grass" of a
-- numbered era, "grass_block").
local function neutralBlock(id, numbered)
  local n = tonumber(id)
  if n then return blockByNumber[math.tointeger(n)] or "air" end
  local name = U.bare(id)
  if numbered then name = fromOldBlockName[name] or name end
  return name
end

-- The y of a world's lowest block, where its flat layers start.
local function worldFloor(edition, version)
  if edition == U.JAVA and version >= V.JAVA_TALL then return -64 end
  if edition == U.BEDROCK and version >= V.BEDROCK_TALL then return -64 end
  return 0
end

local function copyLayers(layers)
  local out = {}
  for _, l in ipairs(layers) do out[#out + 1] = {l[1], l[2]} end
  return out
end

-- The layers of a flat world whose land lies `base` blocks above the
-- output's floor (below it when negative: those heights were cut, and the
-- depth fixer's bedrock floor, where it is laid, takes the lowest block
-- left).
local function placedLayers(layers, base, bedrockFloor)
  local out = {}
  if base > 0 then out[1] = {"air", base} end
  local cut = base < 0 and -base or 0
  for _, l in ipairs(layers) do
    local h = l[2]
    if cut > 0 then
      local taken = math.min(cut, h)
      h, cut = h - taken, cut - taken
    end
    if h > 0 then out[#out + 1] = {l[1], h} end
  end
  if base < 0 and bedrockFloor and (#out == 0 or out[1][1] ~= "bedrock") then
    if #out > 0 then
      out[1][2] = out[1][2] - 1
      if out[1][2] == 0 then table.remove(out, 1) end
    end
    table.insert(out, 1, {"bedrock", 1})
  end
  return out
end

-- A numbered era's preset text of layers: "bedrock,2*dirt,grass".
local function presetLayers(layers)
  local parts = {}
  for _, l in ipairs(layers) do
    local name = "minecraft:" .. (oldBlockNames[l[1]] or l[1])
    parts[#parts + 1] = (l[2] > 1 and (tostring(l[2]) .. "*") or "") .. name
  end
  return table.concat(parts, ",")
end

local function sameLayers(a, b)
  if #a ~= #b then return false end
  for i = 1, #a do
    if a[i][1] ~= b[i][1] or a[i][2] ~= b[i][2] then return false end
  end
  return true
end

-- Reads the layers and biome of a flat preset text ("3;7,2*3,2;1;village";
-- empty: the default).
local function readPreset(text)
  if text == nil or text == "" then return copyLayers(DEFAULT_LAYERS), 1 end
  local parts = {}
  for p in string.gmatch(text .. ";", "([^;]*);") do parts[#parts + 1] = p end
  local i = 1
  if #parts > 1 and string.match(parts[1], "^%d+$") then i = 2 end
  local layers = {}
  for l in string.gmatch(parts[i] or "", "[^,]+") do
    local count, id = string.match(l, "^(%d+)[%*x](.+)$")
    id = id or l
    id = string.gsub(id, ":%d+$", "")
    layers[#layers + 1] = {neutralBlock(id, true), math.tointeger(tonumber(count or "1")) or 1}
  end
  return layers, math.tointeger(tonumber(parts[i + 1] or "1")) or 1
end

local function readJavaLayers(list, numbered)
  local layers = {}
  for _, l in ipairs(U.children(list)) do
    layers[#layers + 1] = {neutralBlock(U.val(l, "block", "minecraft:air"), numbered), U.val(l, "height", 1)}
  end
  return layers
end

-- Bedrock's "FlatWorldLayers": JSON with "block_layers" of {"block_name",
-- "count"} (numbered eras: "block_id" and "block_data"), "biome_id" and,
-- from 1.18, "world_version".
local function readBedrockLayers(text)
  if type(text) ~= "string" or text == "" then return copyLayers(DEFAULT_LAYERS), 1 end
  local layers = {}
  local list = string.match(text, '"block_layers"%s*:%s*(%b[])') or ""
  for obj in string.gmatch(list, "%b{}") do
    local name = string.match(obj, '"block_name"%s*:%s*"([^"]*)"')
    local id = string.match(obj, '"block_id"%s*:%s*(%d+)')
    local count = math.tointeger(tonumber(string.match(obj, '"count"%s*:%s*(%d+)') or "1")) or 1
    layers[#layers + 1] = {name and neutralBlock(name, true) or neutralBlock(id or "0", true), count}
  end
  return layers, math.tointeger(tonumber(string.match(text, '"biome_id"%s*:%s*(%d+)') or "1")) or 1
end

-- ------------------------------------------------------------- readers

local function readJava(root, context)
  local d = U.get(root, "Data") or root
  local w = {}
  w.name = U.val(d, "LevelName", "World")
  w.spawn = {U.val(d, "SpawnX", 0), U.val(d, "SpawnY", 64), U.val(d, "SpawnZ", 0)}
  w.time = U.val(d, "Time", 0)
  w.dayTime = U.val(d, "DayTime", w.time)
  w.raining = U.val(d, "raining", 0) ~= 0
  w.rainTime = U.val(d, "rainTime", 0)
  w.thundering = U.val(d, "thundering", 0) ~= 0
  w.thunderTime = U.val(d, "thunderTime", 0)
  w.gameType = U.val(d, "GameType", 0)
  w.difficulty = U.val(d, "Difficulty", 2)
  w.hardcore = U.val(d, "hardcore", 0) ~= 0
  w.cheats = U.val(d, "allowCommands", 0) ~= 0
  w.rules = {}
  for _, r in ipairs(U.children(U.get(d, "GameRules"))) do
    if r.type == TYPE.STRING then w.rules[r.name] = r.value end
  end
  local wg = U.get(d, "WorldGenSettings")
  w.generator = "default"
  local version = context.versionIn
  if context.editionIn == U.CONSOLE then version = V.CONSOLE_AS_JAVA end
  if wg then
    w.seed = U.val(wg, "seed", 0)
    local over = U.get(U.get(wg, "dimensions"), "minecraft:overworld")
    local gen = U.get(over, "generator")
    local gtype = U.bare(U.val(gen, "type", "noise"))
    local settings = U.val(gen, "settings")
    if gtype == "flat" then
      w.generator = "flat"
      local s = U.get(gen, "settings")
      w.flat = {layers = readJavaLayers(U.get(s, "layers"), false), biome = biomeNumber(U.val(s, "biome", "plains"))}
    elseif gtype ~= "noise" or (type(settings) == "string" and U.bare(settings) ~= "overworld") then
      w.generator = "other:" .. tostring(gtype) .. "/" .. tostring(settings)
    end
  else
    w.seed = U.val(d, "RandomSeed", 0)
    local g = string.lower(U.val(d, "generatorName", "default"))
    if g == "flat" then
      w.generator = "flat"
      local options = U.get(d, "generatorOptions")
      if options ~= nil and options.type == TYPE.COMPOUND then
        w.flat = {layers = readJavaLayers(U.get(options, "layers"), false),
                  biome = biomeNumber(U.val(options, "biome", "plains"))}
      else
        local layers, biome = readPreset(U.val(d, "generatorOptions", ""))
        w.flat = {layers = layers, biome = biomeNumber(biome)}
      end
    elseif g ~= "default" and g ~= "default_1_1" then
      w.generator = "other:" .. g
    end
  end
  if w.flat then w.flat.base = worldFloor(U.JAVA, version) end
  return w
end

local function readBedrock(root, context)
  local w = {}
  w.name = U.val(root, "LevelName", "World")
  w.seed = U.val(root, "RandomSeed", 0)
  w.spawn = {U.val(root, "SpawnX", 0), U.val(root, "SpawnY", 64), U.val(root, "SpawnZ", 0)}
  w.findGround = w.spawn[2] == FIND_GROUND
  w.dayTime = U.val(root, "Time", 0)
  w.time = U.val(root, "currentTick", w.dayTime)
  w.raining = U.val(root, "rainLevel", 0.0) > 0
  w.rainTime = U.val(root, "rainTime", 0)
  w.thundering = U.val(root, "lightningLevel", 0.0) > 0
  w.thunderTime = U.val(root, "lightningTime", 0)
  local gt = U.val(root, "GameType", 0)
  w.gameType = ({[0] = 0, 1, 2, 0, 0, 0, 3})[gt] or 0
  w.difficulty = U.val(root, "Difficulty", 2)
  w.hardcore = U.val(root, "IsHardcore", 0) ~= 0
  w.cheats = U.val(root, "commandsEnabled", 0) ~= 0 or U.val(root, "cheatsEnabled", 0) ~= 0
  w.rules = {}
  for java, bedrock in pairs(rules) do
    local t = U.get(root, bedrock)
    if t ~= nil then
      if t.type == TYPE.BYTE then
        w.rules[java] = (t.value ~= 0) and "true" or "false"
      elseif t.type == TYPE.INT then
        w.rules[java] = tostring(t.value)
      end
    end
  end
  local era = U.val(root, "WorldVersion")
  if type(era) == "number" then w.worldVersion = era end
  w.bedrockRules = {}
  for _, name in ipairs(bedrockOnlyRules) do
    local t = U.get(root, name)
    if t ~= nil and (t.type == TYPE.BYTE or t.type == TYPE.INT) then w.bedrockRules[name] = t.value end
  end
  local g = U.val(root, "Generator", 1)
  if g == 1 then
    w.generator = "default"
  elseif g == 2 then
    w.generator = "flat"
    local layers, biome = readBedrockLayers(U.val(root, "FlatWorldLayers", ""))
    w.flat = {layers = layers, biome = biomeNumber(biome), base = worldFloor(U.BEDROCK, context.versionIn)}
  else
    w.generator = "other:" .. tostring(g)
  end
  return w
end

-- ------------------------------------------------------------- writers

-- The output's flat layers, placed where the converted land lies.
local function outputLayers(w, floor, context)
  local f = w.flat
  local lift = context.raise and 64 or 0
  return placedLayers(f.layers, f.base + lift - floor, context.addBedrock)
end

local function javaLayerList(parent, layers)
  local list = U.list(parent, "layers")
  for _, l in ipairs(layers) do
    local c = TagCompound.new("")
    U.str(c, "block", "minecraft:" .. l[1])
    U.int(c, "height", l[2])
    list:addChild(c)
  end
  return list
end

-- Java's generator settings by era: 1.16 named its dimensions, each with a
-- generator and biome source that carry the seed (the Overworld's biomes
-- "vanilla_layered"); 1.18 gave the Overworld "multi_noise" biomes with a
-- preset and took the seed from the multi-noise sources; 1.18.2 named a
-- flat world's structure sets; 1.19 took the seed from every generator.
local function javaDimensions(wg, w, version)
  local dims = U.compound(wg, "dimensions")
  local seeded = version < V.JAVA_SEEDLESS_GENERATORS
  local tall = version >= V.JAVA_TALL
  local function dim(name, settings, biomeSource, preset)
    local d = U.compound(dims, "minecraft:" .. name)
    local gen = U.compound(d, "generator")
    U.str(gen, "type", "minecraft:noise")
    U.str(gen, "settings", "minecraft:" .. settings)
    if seeded then U.long(gen, "seed", w.seed) end
    local bs = U.compound(gen, "biome_source")
    U.str(bs, "type", "minecraft:" .. biomeSource)
    if preset then U.str(bs, "preset", "minecraft:" .. preset) end
    -- The multi-noise sources lost their seed with 1.18, the others with 1.19.
    if seeded and not (tall and biomeSource == "multi_noise") then U.long(bs, "seed", w.seed) end
    if biomeSource == "vanilla_layered" then U.byte(bs, "large_biomes", 0) end
    U.str(d, "type", "minecraft:" .. name)
    return gen
  end
  if w.generator == "flat" then
    local d = U.compound(dims, "minecraft:overworld")
    local gen = U.compound(d, "generator")
    U.str(gen, "type", "minecraft:flat")
    local s = U.compound(gen, "settings")
    javaLayerList(s, w.flat.outLayers)
    U.str(s, "biome", javaBiomeName(w.flat.biome, version))
    U.byte(s, "features", 0)
    U.byte(s, "lakes", 0)
    if version >= V.JAVA_STRUCTURE_SETS then
      local sets = U.list(s, "structure_overrides")
      sets:addChild(TagString.new("", "minecraft:strongholds"))
      sets:addChild(TagString.new("", "minecraft:villages"))
    else
      -- The default flat world's strongholds and villages, as spaced then.
      local st = U.compound(s, "structures")
      local sh = U.compound(st, "stronghold")
      U.int(sh, "distance", 32)
      U.int(sh, "spread", 3)
      U.int(sh, "count", 128)
      local village = U.compound(U.compound(st, "structures"), "minecraft:village")
      U.int(village, "spacing", 32)
      U.int(village, "separation", 8)
      U.int(village, "salt", 10387312)
    end
    U.str(d, "type", "minecraft:overworld")
  elseif tall then
    dim("overworld", "overworld", "multi_noise", "overworld")
  else
    dim("overworld", "overworld", "vanilla_layered")
  end
  dim("the_nether", "nether", "multi_noise", "nether")
  dim("the_end", "end", "the_end")
end

-- Java before 1.16: "generatorName", "generatorVersion" (0 for a flat
-- world) and "generatorOptions", from 1.13 a compound, before it a preset
-- text (empty: the default layers).
local function javaLegacyGenerator(d, w, version)
  U.long(d, "RandomSeed", w.seed)
  local flat = w.generator == "flat"
  U.str(d, "generatorName", flat and "flat" or "default")
  U.int(d, "generatorVersion", flat and 0 or 1)
  if version >= V.JAVA_FLAT then
    local o = U.compound(d, "generatorOptions")
    if flat then
      javaLayerList(o, w.flat.outLayers)
      U.str(o, "biome", javaBiomeName(w.flat.biome, version))
      U.compound(U.compound(o, "structures"), "village")
    end
  elseif flat and (w.flat.biome ~= 1 or not sameLayers(w.flat.outLayers, DEFAULT_LAYERS)) then
    U.str(d, "generatorOptions", "3;" .. presetLayers(w.flat.outLayers) .. ";" .. tostring(w.flat.biome) .. ";village")
  else
    U.str(d, "generatorOptions", "")
  end
  U.byte(d, "MapFeatures", 1)
end

local function javaVersionName(v)
  for _, n in ipairs(V.javaReleases) do
    if v >= n[1] then return n[2] end
  end
  return "1.9"
end

-- The first DataVersion (1.9): from it on the game stamps level.dat with
-- "DataVersion" and the "Version" compound; 1.8 wrote neither.
local JAVA_DATA_VERSION = V.JAVA_1_9

local function writeJava(w, context, console)
  local root = TagCompound.new("")
  local d = U.compound(root, "Data")
  local version = console and V.CONSOLE_AS_JAVA or context.versionOut
  if not console and version >= JAVA_DATA_VERSION then
    U.int(d, "DataVersion", version)
    local v = U.compound(d, "Version")
    U.int(v, "Id", version)
    U.str(v, "Name", javaVersionName(version))
    U.str(v, "Series", "main")
    U.byte(v, "Snapshot", 0)
  end
  U.int(d, "version", 19133)
  U.str(d, "LevelName", w.name)
  U.int(d, "SpawnX", w.spawn[1])
  U.int(d, "SpawnY", w.spawn[2])
  U.int(d, "SpawnZ", w.spawn[3])
  U.float(d, "SpawnAngle", 0.0)
  U.long(d, "Time", w.time)
  U.long(d, "DayTime", w.dayTime)
  -- The game writes the time of the last save; a converted world was last
  -- saved now (milliseconds since the epoch).
  U.long(d, "LastPlayed", os.time() * 1000)
  U.byte(d, "raining", w.raining)
  U.int(d, "rainTime", w.rainTime)
  U.byte(d, "thundering", w.thundering)
  U.int(d, "thunderTime", w.thunderTime)
  U.int(d, "clearWeatherTime", 0)
  U.int(d, "GameType", w.gameType)
  U.byte(d, "Difficulty", w.difficulty)
  U.byte(d, "DifficultyLocked", 0)
  U.byte(d, "hardcore", w.hardcore)
  U.byte(d, "allowCommands", w.cheats)
  U.byte(d, "initialized", 1)
  U.int(d, "WanderingTraderSpawnChance", 25)
  U.int(d, "WanderingTraderSpawnDelay", 24000)
  local rulesTag = U.compound(d, "GameRules")
  local names = {}
  local notCarried = {}
  for name, value in pairs(w.bedrockRules or {}) do
    if name == "tntexplosiondropdecay" and not console and version >= JAVA_TNT_DROP_DECAY then
      U.str(rulesTag, "tntExplosionDropDecay", value ~= 0 and "true" or "false")
    else
      notCarried[#notCarried + 1] = name
    end
  end
  if #notCarried > 0 then
    table.sort(notCarried)
    local output = console and "the console" or "Java"
    ConverterWorker:ReportLevelLoss("Game rules that " .. output .. " does not have were not carried (they take " ..
                                    output .. "'s defaults): " .. table.concat(notCarried, ", ") .. ".")
  end
  for name in pairs(w.rules) do names[#names + 1] = name end
  table.sort(names)
  for _, name in ipairs(names) do U.str(rulesTag, name, w.rules[name]) end
  if not console and version >= JAVA_WORLDGEN then
    local wg = U.compound(d, "WorldGenSettings")
    U.long(wg, "seed", w.seed)
    U.byte(wg, "generate_features", 1)
    U.byte(wg, "bonus_chest", 0)
    javaDimensions(wg, w, version)
    local packs = U.compound(d, "DataPacks")
    U.list(packs, "Enabled"):addChild(TagString.new("", "vanilla"))
    U.list(packs, "Disabled")
  else
    javaLegacyGenerator(d, w, version)
  end
  return root
end

-- Bedrock version numbers: 1.20.80 is 20080000 (minor, patch, build).
local function bedrockParts(v)
  return {1, v // 1000000, (v // 1000) % 1000, v % 1000, 0}
end

local function bedrockNetwork(v)
  local table_ = {
    {21000000, 685}, {20080000, 671}, {20070000, 662}, {20060000, 649}, {20050000, 630},
    {20040000, 622}, {20030000, 618}, {20010000, 594}, {20000000, 589}, {19080000, 582},
    {19070000, 575}, {19060000, 567}, {19050000, 560}, {19040000, 557}, {19030000, 554},
    {19020000, 544}, {19010000, 534}, {19000000, 527}, {18030000, 503}, {18010000, 486},
    {18000000, 475}, {17040000, 471}, {17030000, 465}, {17010000, 448}, {17000000, 440},
    {16220000, 431}, {16210000, 428}, {16200000, 422}, {16100000, 419}, {16020000, 408}, {16000000, 407},
    {14060000, 390}, {14000000, 389}, {13000000, 388}, {12000000, 361}, {11000000, 354},
    {10000000, 340}, {9000000, 332}, {8000000, 313},
  }
  for _, n in ipairs(table_) do
    if v >= n[1] then return n[2] end
  end
  return 291
end

local function intList(c, name, values)
  local l = U.list(c, name)
  for _, v in ipairs(values) do l:addChild(TagInt.new("", v)) end
end

-- "FlatWorldLayers" as Bedrock `version` writes it: numbered blocks before
-- 1.13, named ones from it, and from 1.18 the mark of the world's era: a
-- world made before 1.18 ("version.pre_1_18") has its land from y 0, over
-- an air layer of 64 that the game puts in front of the layers it had.
local function bedrockFlatLayers(w, version)
  local parts = {}
  for _, l in ipairs(w.flat.outLayers) do
    local number = numberOfBlock[l[1]]
    if version < 13000000 and number then
      parts[#parts + 1] = string.format('{"block_data":0,"block_id":%d,"count":%d}', number, l[2])
    else
      parts[#parts + 1] = string.format('{"block_name":"minecraft:%s","count":%d}', bedrockBlockName(l[1], version),
                                        l[2])
    end
  end
  local text = string.format('{"biome_id":%d,"block_layers":[%s],"encoding_version":%d,"structure_options":null',
                             w.flat.biome, table.concat(parts, ","),
                             version >= V.BEDROCK_TALL and 6 or (version >= 13000000 and 5 or 3))
  if version >= V.BEDROCK_TALL then
    text = text .. string.format(',"world_version":"version.%s_1_18"', w.olderEra and "pre" or "post")
  end
  return text .. "}\n"
end

local function writeBedrock(w, context)
  local root = TagCompound.new("")
  local v = context.versionOut
  local parts = bedrockParts(v)
  U.int(root, "StorageVersion", v >= 19030000 and 10 or (v >= 18000000 and 9 or 8))
  U.int(root, "NetworkVersion", bedrockNetwork(v))
  intList(root, "lastOpenedWithVersion", parts)
  intList(root, "MinimumCompatibleClientVersion", {parts[1], parts[2], parts[3], 0, 0})
  U.str(root, "LevelName", w.name)
  U.long(root, "RandomSeed", w.seed)
  U.int(root, "SpawnX", w.spawn[1])
  U.int(root, "SpawnY", w.spawn[2])
  U.int(root, "SpawnZ", w.spawn[3])
  U.long(root, "Time", w.dayTime)
  U.long(root, "currentTick", w.time)
  -- The time of the last save, as the game writes it (seconds since the
  -- epoch): a converted world was last saved now.
  U.long(root, "LastPlayed", os.time())
  U.float(root, "rainLevel", w.raining and 1.0 or 0.0)
  U.int(root, "rainTime", w.rainTime)
  U.float(root, "lightningLevel", w.thundering and 1.0 or 0.0)
  U.int(root, "lightningTime", w.thunderTime)
  U.int(root, "GameType", ({[0] = 0, 1, 2, 6})[w.gameType] or 0)
  U.int(root, "Difficulty", w.difficulty)
  U.byte(root, "ForceGameType", 0)
  U.byte(root, "IsHardcore", w.hardcore)
  U.byte(root, "commandsEnabled", w.cheats)
  U.byte(root, "hasBeenLoadedInCreative", w.cheats or w.gameType == 1)
  U.int(root, "Generator", w.generator == "flat" and 2 or 1)
  if w.generator == "flat" then U.str(root, "FlatWorldLayers", bedrockFlatLayers(w, v)) end
  U.int(root, "Platform", 2)
  U.byte(root, "spawnMobs", 1)
  U.byte(root, "educationFeaturesEnabled", 0)
  U.int(root, "worldStartCount", 0)
  -- From 1.18 the game marks the world's era as it does the flat layers':
  -- 0 for a world made before 1.18, 1 for one made since.
  if v >= V.BEDROCK_TALL then U.int(root, "WorldVersion", w.olderEra and 0 or 1) end
  -- Java's rules that Bedrock has no counterpart of are not carried: the
  -- finished page names them.
  local lacking = {}
  for java in pairs(w.rules) do
    if rules[java] == nil then lacking[#lacking + 1] = java end
  end
  if #lacking > 0 then
    table.sort(lacking)
    ConverterWorker:ReportLevelLoss("Game rules that Bedrock does not have were not carried (they take Bedrock's " ..
                                    "defaults): " .. table.concat(lacking, ", ") .. ".")
  end
  for java, bedrock in pairs(rules) do
    local value = w.rules[java]
    if value ~= nil then
      if numericRules[java] then
        U.int(root, bedrock, tonumber(value) or 0)
      else
        U.byte(root, bedrock, value == "true")
      end
    end
  end
  return root
end

-- Java versions whose level.dat keeps its generator in one form share a
-- number here: a world converted within one keeps its own settings.
local function javaGeneratorForm(version)
  if version < V.JAVA_FLAT then return 1 end
  if version < JAVA_WORLDGEN then return 2 end
  if version < V.JAVA_TALL then return 3 end
  if version < V.JAVA_STRUCTURE_SETS then return 4 end
  if version < V.JAVA_SEEDLESS_GENERATORS then return 5 end
  return 6
end

-- The generator fields of each Java era, which a world converted into
-- another era has no use for.
local javaGeneratorFields = {"WorldGenSettings", "RandomSeed", "generatorName", "generatorOptions",
                             "generatorVersion", "MapFeatures"}

-- The y a player stands at on the output's flat layers.
local function flatGround(layers, floor)
  local y = floor
  for _, l in ipairs(layers) do y = y + l[2] end
  return y
end

function L.convert(context, root)
  local w
  if context.editionIn == U.BEDROCK then
    w = readBedrock(root, context)
  else
    w = readJava(root, context)
  end
  local outEdition = context.editionOut
  local outVersion = outEdition == U.CONSOLE and V.CONSOLE_AS_JAVA or context.versionOut
  local outFloor = outEdition == U.CONSOLE and 0 or worldFloor(outEdition, outVersion)
  if w.flat then w.flat.outLayers = outputLayers(w, outFloor, context) end
  -- A world made before 1.18 has its land from y 0 over the floor of -64
  -- (a flat one under an air layer of 64 that the game puts in front of
  -- its layers): where the converted land lies so, the output is of that
  -- era.
  if w.flat then
    local first = w.flat.outLayers[1]
    w.olderEra = first ~= nil and first[1] == "air" and first[2] == 64
  else
    local inFloor = context.editionIn == U.CONSOLE and 0 or worldFloor(context.editionIn, context.versionIn)
    w.olderEra = inFloor + (context.raise and 64 or 0) - outFloor == 64
    -- Between Bedrock versions of one floor the world keeps its own mark.
    if w.worldVersion ~= nil and outEdition == U.BEDROCK and inFloor == outFloor and not context.raise then
      w.olderEra = w.worldVersion == 0
    end
  end
  -- Within Java, a world whose generator keeps its form (and, flat, its
  -- layers' heights) keeps the input's own settings, whatever they are.
  local keepGenerator = context.editionIn == U.JAVA and outEdition == U.JAVA
    and javaGeneratorForm(context.versionIn) == javaGeneratorForm(outVersion)
    and (w.flat == nil or sameLayers(w.flat.outLayers, w.flat.layers))

  -- The output world moves by the offsets (in chunks) toward negative.
  w.spawn[1] = w.spawn[1] - 16 * context.xOffset
  w.spawn[3] = w.spawn[3] - 16 * context.zOffset
  if w.findGround and outEdition ~= U.BEDROCK then
    -- Bedrock finds the ground under its spawn itself; the others spawn at
    -- the height given: the ground the converter found under the spawn,
    -- else a flat world's top layer.
    if context.spawnGround ~= nil then
      w.spawn[2] = context.spawnGround
    elseif w.flat then
      w.spawn[2] = flatGround(w.flat.outLayers, outFloor)
    else
      w.spawn[2] = 64 + (context.raise and 64 or 0)
    end
  elseif not w.findGround and context.raise then
    w.spawn[2] = w.spawn[2] + 64
  end
  if context.editionOut == U.CONSOLE then
    -- A console world holds the 54 by 54 chunks around its origin; a spawn
    -- beyond them would start the player in the void at the border.
    local low, high = -CONSOLE_HALF_BLOCKS, CONSOLE_HALF_BLOCKS - 1
    local x = math.max(low, math.min(high, w.spawn[1]))
    local z = math.max(low, math.min(high, w.spawn[3]))
    if x ~= w.spawn[1] or z ~= w.spawn[3] then
      warn(string.format("The spawn point (%d, %d) lies outside the console world's area: it moves to (%d, %d).",
                         w.spawn[1], w.spawn[3], x, z))
      w.spawn[1], w.spawn[3] = x, z
    end
  end
  if context.gamemode ~= nil and context.gamemode >= 0 then w.gameType = context.gamemode end
  if context.difficulty ~= nil and context.difficulty >= 0 then w.difficulty = context.difficulty end
  if string.sub(w.generator, 1, 6) == "other:" and not keepGenerator then
    warn("The world generator \"" .. string.sub(w.generator, 7) .. "\" has no counterpart: the output uses the default generator.")
    w.generator = "default"
  end
  local out
  if context.editionOut == U.BEDROCK then
    out = writeBedrock(w, context)
  else
    out = writeJava(w, context, context.editionOut == U.CONSOLE)
  end
  if context.editionIn == context.editionOut and context.editionIn ~= U.CONSOLE then
    -- Within one edition every field the input has is kept (the player,
    -- the border, data packs...); the rebuilt fields replace theirs.
    local keep = root:clone()
    local into = (context.editionOut == U.JAVA) and (U.get(keep, "Data") or keep) or keep
    local from = (context.editionOut == U.JAVA) and U.get(out, "Data") or out
    -- The input's own data packs stay as they are, and its generator
    -- settings where their form is the output's.
    local own = {DataPacks = true}
    if keepGenerator then
      for _, name in ipairs(javaGeneratorFields) do own[name] = true end
    end
    local inputDims = U.get(U.get(into, "WorldGenSettings"), "dimensions")
    if inputDims ~= nil then inputDims = inputDims:clone() end
    for _, c in ipairs(U.children(from)) do
      if not (own[c.name] and U.get(into, c.name) ~= nil) then
        U.put(into, c:clone())
      end
    end
    -- Dimensions of the input's own (from data packs) go along.
    local outDims = U.get(U.get(into, "WorldGenSettings"), "dimensions")
    if not keepGenerator and inputDims ~= nil and outDims ~= nil then
      for _, c in ipairs(U.children(inputDims)) do
        if U.get(outDims, c.name) == nil then outDims:addChild(c:clone()) end
      end
    end
    -- Fields the output version does not write go, as the input's stamp
    -- of its own version does where the output has none.
    local newer = {}
    if context.editionOut == U.JAVA then
      local fromOutput = {}
      for _, c in ipairs(U.children(from)) do fromOutput[c.name] = true end
      for _, name in ipairs(javaGeneratorFields) do
        if not fromOutput[name] and not keepGenerator then newer[name] = true end
      end
    end
    if context.editionOut == U.JAVA and context.versionOut < JAVA_DATA_VERSION then
      newer.DataVersion = true
      newer.Version = true
    end
    for i = into.childCount - 1, 0, -1 do
      if newer[into:child(i).name] then into:removeChild(i) end
    end
    return keep
  end
  return out
end

return L
