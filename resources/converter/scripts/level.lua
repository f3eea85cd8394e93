-- level.dat: the common fields are read from the input into one record
-- and the output edition's whole root is built from it.
local U = VXL.util
local V = VXL.versions
local L = {}

local JAVA_WORLDGEN = V.JAVA_NAMED_DIMENSIONS -- 1.16: "WorldGenSettings"
-- 1.18: noise settings without the seed (from a snapshot before the tall
-- worlds' chunks)
local JAVA_SEEDLESS_NOISE = V.JAVA_SEEDLESS_NOISE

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

-- Half the side of a console world's overworld, in blocks (27 chunks).
local CONSOLE_HALF_BLOCKS = 27 * 16

local function warn(text)
  ConverterWorker:Warn(text)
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
  if wg then
    w.seed = U.val(wg, "seed", 0)
    local over = U.get(U.get(wg, "dimensions"), "minecraft:overworld")
    local gen = U.get(over, "generator")
    local gtype = U.bare(U.val(gen, "type", "noise"))
    local settings = U.val(gen, "settings")
    if gtype == "flat" then
      w.generator = "flat"
    elseif gtype ~= "noise" or (type(settings) == "string" and U.bare(settings) ~= "overworld") then
      w.generator = "other:" .. tostring(gtype) .. "/" .. tostring(settings)
    end
  else
    w.seed = U.val(d, "RandomSeed", 0)
    local g = string.lower(U.val(d, "generatorName", "default"))
    if g == "flat" then
      w.generator = "flat"
    elseif g ~= "default" and g ~= "default_1_1" then
      w.generator = "other:" .. g
    end
  end
  return w
end

local function readBedrock(root, context)
  local w = {}
  w.name = U.val(root, "LevelName", "World")
  w.seed = U.val(root, "RandomSeed", 0)
  w.spawn = {U.val(root, "SpawnX", 0), U.val(root, "SpawnY", 64), U.val(root, "SpawnZ", 0)}
  -- A spawn height of 32767 means "find the ground".
  if w.spawn[2] == 32767 then w.spawn[2] = 64 end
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
  local g = U.val(root, "Generator", 1)
  if g == 1 then
    w.generator = "default"
  elseif g == 2 then
    w.generator = "flat"
  else
    w.generator = "other:" .. tostring(g)
  end
  return w
end

-- ------------------------------------------------------------- writers

local function javaDimensions(wg, w, version)
  local dims = U.compound(wg, "dimensions")
  local old = version < JAVA_SEEDLESS_NOISE
  local function dim(name, type_, settings, biomes)
    local d = U.compound(dims, "minecraft:" .. name)
    U.str(d, "type", "minecraft:" .. type_)
    local gen = U.compound(d, "generator")
    if name == "overworld" and w.generator == "flat" then
      U.str(gen, "type", "minecraft:flat")
      local s = U.compound(gen, "settings")
      local layers = U.list(s, "layers")
      for _, l in ipairs({{"minecraft:bedrock", 1}, {"minecraft:dirt", 2}, {"minecraft:grass_block", 1}}) do
        local c = TagCompound.new("")
        U.str(c, "block", l[1])
        U.int(c, "height", l[2])
        layers:addChild(c)
      end
      U.str(s, "biome", "minecraft:plains")
      U.byte(s, "features", 0)
      U.byte(s, "lakes", 0)
      if not old then U.list(s, "structure_overrides") end
      return
    end
    U.str(gen, "type", "minecraft:noise")
    U.str(gen, "settings", "minecraft:" .. settings)
    if old then U.long(gen, "seed", w.seed) end
    local bs = U.compound(gen, "biome_source")
    U.str(bs, "type", "minecraft:" .. biomes)
    if biomes == "multi_noise" then U.str(bs, "preset", "minecraft:" .. name) end
    if old then U.long(bs, "seed", w.seed) end
  end
  dim("overworld", "overworld", "overworld", "multi_noise")
  dim("the_nether", "the_nether", "nether", "multi_noise")
  dim("the_end", "the_end", "end", "the_end")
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
    U.long(d, "RandomSeed", w.seed)
    U.str(d, "generatorName", w.generator == "flat" and "flat" or "default")
    U.int(d, "generatorVersion", 1)
    U.byte(d, "MapFeatures", 1)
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
  if w.generator == "flat" then
    U.str(root, "FlatWorldLayers",
          '{"biome_id":1,"block_layers":[{"block_name":"minecraft:bedrock","count":1},' ..
          '{"block_name":"minecraft:dirt","count":2},{"block_name":"minecraft:grass","count":1}],' ..
          '"encoding_version":6,"structure_options":null,"world_version":"version.post_1_18"}')
  end
  U.int(root, "Platform", 2)
  U.byte(root, "SpawnMobs", 1)
  U.byte(root, "educationFeaturesEnabled", 0)
  U.int(root, "worldStartCount", 0)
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

function L.convert(context, root)
  local w
  if context.editionIn == U.BEDROCK then
    w = readBedrock(root, context)
  else
    w = readJava(root, context)
  end
  -- The output world moves by the offsets (in chunks) toward negative.
  w.spawn[1] = w.spawn[1] - 16 * context.xOffset
  w.spawn[3] = w.spawn[3] - 16 * context.zOffset
  if context.raise then w.spawn[2] = w.spawn[2] + 64 end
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
  if string.sub(w.generator, 1, 6) == "other:" then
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
    -- The input's own generator settings and data packs stay as they are.
    local own = {WorldGenSettings = true, DataPacks = true}
    for _, c in ipairs(U.children(from)) do
      if not (own[c.name] and U.get(into, c.name) ~= nil) then
        U.put(into, c:clone())
      end
    end
    -- Fields the output version does not write go, as the input's stamp
    -- of its own version does where the output has none.
    local newer = {}
    if context.editionOut == U.JAVA and context.versionOut < JAVA_WORLDGEN then newer.WorldGenSettings = true end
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
