-- Items: read from either edition into one plain record and written in the
-- output edition's layout.
--
-- Record fields: slot, id (Java name without namespace), count, damage
-- (durability used), name (plain text), lore (lines of plain text),
-- enchants and stored ({id, lvl}, Java names), color (0xRRGGBB, dyed
-- leather), book ({title, author, pages as plain text, written}), potion
-- (Java name), and the fields of VXL.itemdata (patterns, fireworks,
-- goat horns, stews, maps).
local U = VXL.util
local T = VXL.text
local V = VXL.versions
local D = VXL.itemdata
local I = {}

-- Java 1.20.5 moved item data into components; 1.13 gave every item kind
-- a name of its own. Before that an item's "Damage" was its data value
-- (wool:14 is red wool), or for items that wear the durability used.
I.JAVA_COMPONENTS = V.JAVA_COMPONENTS
I.JAVA_FLAT = V.JAVA_FLAT
-- Java 1.14 made an item's lore JSON text, as 1.13 its name.
local JAVA_JSON_LORE = V.JAVA_JSON_LORE
-- Console saves keep items the way Java 1.12 did.
local CONSOLE_ITEMS = V.CONSOLE_AS_JAVA

local bedrockEnchant = {
  protection = 0, fire_protection = 1, feather_falling = 2, blast_protection = 3,
  projectile_protection = 4, thorns = 5, respiration = 6, depth_strider = 7, aqua_affinity = 8,
  sharpness = 9, smite = 10, bane_of_arthropods = 11, knockback = 12, fire_aspect = 13,
  looting = 14, efficiency = 15, silk_touch = 16, unbreaking = 17, fortune = 18, power = 19,
  punch = 20, flame = 21, infinity = 22, luck_of_the_sea = 23, lure = 24, frost_walker = 25,
  mending = 26, binding_curse = 27, vanishing_curse = 28, impaling = 29, riptide = 30,
  loyalty = 31, channeling = 32, multishot = 33, piercing = 34, quick_charge = 35,
  soul_speed = 36, swift_sneak = 37,
}
local javaEnchant = {}
for k, v in pairs(bedrockEnchant) do javaEnchant[v] = k end
-- Bedrock's enchantments that came after its oldest offered version, with
-- the version that brought them (left out before): the crossbow's with
-- 1.10, soul speed with 1.16, swift sneak with 1.19.
local bedrockEnchantSince = {multishot = 10000000, piercing = 10000000, quick_charge = 10000000,
                             soul_speed = 16000000, swift_sneak = 19000000}
local bedrockEnchantSinceById = {}
for k, v in pairs(bedrockEnchantSince) do bedrockEnchantSinceById[bedrockEnchant[k]] = v end
-- The version whose enchantments an item keeps: the output version chosen,
-- also in the chunks a mixed conversion writes in an older version's
-- layout (the game reads them as its own, and on Java upgrades them); a
-- console save's are Java 1.12's. Without a context the version chosen
-- alone; where no tables are loaded every enchantment stays.
local function enchantVersion(context)
  if context ~= nil and context.editionOut == U.CONSOLE then return CONSOLE_ITEMS end
  local chosen = ConversionTable and ConversionTable:chosenVersion() or 0
  if context == nil then return chosen ~= 0 and chosen or math.maxinteger end
  return math.max(chosen, context.versionOut)
end

-- An enchantment of the record `r` that the output leaves out: reported
-- once per item (a player's item in hand is written twice).
local function leaveOut(r, id)
  local left = r.leftOut
  if left == nil then left = {}; r.leftOut = left end
  if left[id] then return end
  left[id] = true
  U.enchantmentDropped(id)
end

-- Java before 1.13 (and the console saves) numbered enchantments in the
-- item's "ench" list (and "StoredEnchantments") with numbers of their own.
local legacyJavaEnchant = {
  protection = 0, fire_protection = 1, feather_falling = 2, blast_protection = 3,
  projectile_protection = 4, respiration = 5, aqua_affinity = 6, thorns = 7, depth_strider = 8,
  frost_walker = 9, binding_curse = 10, sharpness = 16, smite = 17, bane_of_arthropods = 18,
  knockback = 19, fire_aspect = 20, looting = 21, sweeping_edge = 22, efficiency = 32, silk_touch = 33,
  unbreaking = 34, fortune = 35, power = 48, punch = 49, flame = 50, infinity = 51,
  luck_of_the_sea = 61, lure = 62, mending = 70, vanishing_curse = 71,
}
local javaOfLegacyEnchant = {}
for k, v in pairs(legacyJavaEnchant) do javaOfLegacyEnchant[v] = k end
-- Java's enchantments that came after 1.8, with the version that brought
-- them (left out before): frost walker and mending with 1.9, the curses
-- with 1.11, sweeping edge with 1.11.1; and the one renamed in 1.20.5
-- ("sweeping" before; records keep the newer name).
local javaEnchantSince = {frost_walker = 169, mending = 169, binding_curse = 819, vanishing_curse = 819,
                          sweeping_edge = 921, multishot = 1901, piercing = 1901, quick_charge = 1901,
                          soul_speed = 2566, swift_sneak = 3105}
local function javaEnchantName(id)
  return id == "sweeping" and "sweeping_edge" or id
end

-- Potions by their Java names. Bedrock numbers them (the aux value of a
-- potion, one more on a tipped arrow, 0 being a plain arrow); Java before
-- 1.9 packed the effect into the data value: bits 0-3 the effect, 5 the
-- stronger level, 6 the longer time, 14 a splash potion, 13 a drinkable one.
I.JAVA_POTION_NAMES = V.JAVA_1_9 -- 1.9: "Potion" in the item's tag
local bedrockPotions = {
  "water", "mundane", "long_mundane", "thick", "awkward", "night_vision", "long_night_vision",
  "invisibility", "long_invisibility", "leaping", "long_leaping", "strong_leaping", "fire_resistance",
  "long_fire_resistance", "swiftness", "long_swiftness", "strong_swiftness", "slowness", "long_slowness",
  "water_breathing", "long_water_breathing", "healing", "strong_healing", "harming", "strong_harming",
  "poison", "long_poison", "strong_poison", "regeneration", "long_regeneration", "strong_regeneration",
  "strength", "long_strength", "strong_strength", "weakness", "long_weakness", "wither", "turtle_master",
  "long_turtle_master", "strong_turtle_master", "slow_falling", "long_slow_falling", "strong_slowness",
  "wind_charged", "weaving", "oozing", "infested",
}
local potionAux = {}
for i, n in ipairs(bedrockPotions) do potionAux[n] = i - 1 end
-- Each side's potions the other lacks: the plain potion without effect,
-- reported as the stand-in it is ("potion of luck as potion of mundane").
local javaOfBedrockPotion = {long_mundane = "mundane", wither = "mundane"}
local bedrockOfJavaPotion = {luck = "mundane"}
local function potionReplaced(item, potion, with)
  U.itemReplaced(item .. " of " .. potion, item .. " of " .. with)
end
local oldEffects = {"regeneration", "swiftness", "fire_resistance", "poison", "healing", "night_vision", nil,
                    "weakness", "strength", "slowness", "leaping", "harming", "water_breathing", "invisibility"}
local oldEffectBits = {}
for i = 1, 14 do if oldEffects[i] then oldEffectBits[oldEffects[i]] = i end end
local potionItems = {potion = true, splash_potion = true, lingering_potion = true, tipped_arrow = true}

local function potionOfOldData(d)
  local e = oldEffects[d & 15]
  if e == nil then
    local low = d & 63
    if low == 16 then return "awkward" elseif low == 32 then return "thick" end
    return (d == 0) and "water" or "mundane"
  end
  if (d & 32) ~= 0 and potionAux["strong_" .. e] then return "strong_" .. e end
  if (d & 64) ~= 0 and potionAux["long_" .. e] then return "long_" .. e end
  return e
end

local function oldDataOfPotion(name, splash)
  local base = string.gsub(string.gsub(name, "^strong_", ""), "^long_", "")
  local e = oldEffectBits[base]
  local d
  if e == nil then
    d = ({awkward = 16, thick = 32, mundane = 8192})[name] or 0
  else
    d = e | 8192
    if string.find(name, "^strong_") then d = d | 32 end
    if string.find(name, "^long_") then d = d | 64 end
  end
  if splash then d = (d & ~8192) | 16384 end
  return d
end

-- Items through the database's "items" category: the entry of an input name
-- and data value, else of the name's plain form (value 0, then any value),
-- else, where `byName`, the item of that name in the output's form (a name
-- the input version's records do not read: Bedrock's newer names of items
-- Java has under the same name). Each name and value is asked of
-- "ConversionTable" once per conversion and kept here, since containers
-- hold the same few items again and again. Gives {id, meta, name, exact}
-- (`exact`: the value itself was found), or false.
local itemCache = {}
local itemCachedFor = {}
local function itemEntry(context, name, meta, byName)
  local c = itemCachedFor
  if c.editionIn ~= context.editionIn or c.versionIn ~= context.versionIn
     or c.editionOut ~= context.editionOut or c.versionOut ~= context.versionOut then
    itemCache = {}
    itemCachedFor = {editionIn = context.editionIn, versionIn = context.versionIn,
                     editionOut = context.editionOut, versionOut = context.versionOut}
  end
  local data = tostring(meta or 0)
  local key = name .. "|" .. data .. (byName and "|n" or "")
  local f = itemCache[key]
  if f ~= nil then return f end
  local e = ConversionTable:lookup("items", name, data, context.versionIn)
  local exact = e.valid
  if not e.valid and data ~= "0" then e = ConversionTable:lookup("items", name, "0", context.versionIn) end
  if not e.valid then e = ConversionTable:lookup("items", name, "", context.versionIn) end
  if not e.valid and byName then e = ConversionTable:lookupByName("items", name) end
  f = false
  if e.valid and e.id ~= "" then f = {id = U.bare(e.id), meta = tonumber(e.meta) or 0, name = e.name, exact = exact} end
  itemCache[key] = f
  return f
end

-- Item ids through the items table; an id it does not know keeps its name
-- (most names are the same in both editions). Between two versions of one
-- edition the table gives the older version's name or its stand-in for an
-- item it lacks.
local function mapId(context, id, meta)
  local bare = U.bare(id)
  if context.editionIn == context.editionOut and context.versionIn == context.versionOut then
    return bare, meta or 0
  end
  local f = itemEntry(context, bare, meta, true)
  if f then return f.id, f.meta, f.name end
  return bare, 0
end

-- (A number no version gives is left out of the record `r`'s item.)
local function readJavaEnchants(list, out, r)
  for _, e in ipairs(U.children(list)) do
    local id = U.val(e, "id")
    if type(id) == "number" then
      local known = javaOfLegacyEnchant[id]
      if known == nil then leaveOut(r, "number " .. id) end
      id = known
    end
    if type(id) == "string" then
      out[#out + 1] = {id = javaEnchantName(U.bare(id)), lvl = U.val(e, "lvl", 1)}
    end
  end
end

-- An item's lore: its lines as plain text, from JSON text where `json`.
local function readLore(list, json)
  local out = {}
  for _, line in ipairs(U.children(list)) do
    if line.type == TYPE.STRING then out[#out + 1] = json and T.plain(line.value) or line.value end
  end
  return out
end

-- Lines of plain text as the list `name` of `parent`, each as JSON text
-- where `json`.
local function writeLore(parent, name, lines, json)
  local l = U.list(parent, name)
  for _, line in ipairs(lines) do l:addChild(TagString.new("", json and T.json(line) or line)) end
end

local function readLevels(comp, out)
  local levels = U.get(comp, "levels") or comp
  for _, e in ipairs(U.children(levels)) do
    if e.type ~= TYPE.COMPOUND then
      out[#out + 1] = {id = U.bare(e.name), lvl = e.value}
    end
  end
end

local function legacyJava(context, side)
  return context["edition" .. side] ~= U.BEDROCK and
         (context["edition" .. side] == U.CONSOLE or context["version" .. side] < I.JAVA_FLAT)
end

-- Whether items change between two Java versions or a Java version and a
-- console save (which keep the layout of Java 1.12).
local function javaSidesDiffer(context)
  if legacyJava(context, "In") ~= legacyJava(context, "Out") then return true end
  if context.editionIn == U.CONSOLE or context.editionOut == U.CONSOLE then return false end
  local componentsIn = context.versionIn >= I.JAVA_COMPONENTS
  if componentsIn or context.versionOut >= I.JAVA_COMPONENTS then
    return componentsIn ~= (context.versionOut >= I.JAVA_COMPONENTS)
  end
  -- Versions of one "tag" layout differ in the items they have (1.8 has no
  -- beetroot, 1.14 names 1.13's sign oak_sign), the enchantments they know
  -- and the text of lore (JSON from 1.14).
  return context.versionIn ~= context.versionOut
end

-- The item of a name and data value of Java before 1.13 (or a console
-- save): `damage` is the data value where the database knows the pair,
-- otherwise the durability used. Sets r.bedrockId/r.meta or r.id.
local function mapLegacyJava(context, r)
  local f = itemEntry(context, r.id, r.damage or 0, false)
  if f and f.exact then r.damage = 0 end
  local id, meta = r.id, 0
  if f then id, meta = f.id, f.meta end
  if context.editionOut == U.BEDROCK then
    r.bedrockId, r.meta = id, meta
  else
    r.id, r.meta = id, meta
  end
end

-- Spawn eggs: before Java 1.13 (and in console saves) one "spawn_egg" item
-- with the mob in its tag ("EntityTag" "id"); from 1.13 an item per mob
-- ("pig_spawn_egg"), as on Bedrock from 1.16.100 (before that "spawn_egg"
-- with the mob's number as its data value, as the items table writes it).
-- `r.spawnKind` is the mob's kind (a Java 1.20.5 name).
local EGG = "_spawn_egg"
-- The egg's "EntityTag" id: the bare old id ("Pig") before 1.11 named
-- entities "minecraft:pig".
local JAVA_NAMESPACED_ENTITIES = V.JAVA_NAMESPACED
-- Before 1.9 (no "EntityTag" on eggs) the egg's data value is its mob's
-- number.
local JAVA_EGG_TAG = V.JAVA_1_9
local oldMobNumbers = {
  Creeper = 50, Skeleton = 51, Spider = 52, Giant = 53, Zombie = 54, Slime = 55, Ghast = 56, PigZombie = 57,
  Enderman = 58, CaveSpider = 59, Silverfish = 60, Blaze = 61, LavaSlime = 62, EnderDragon = 63, WitherBoss = 64,
  Bat = 65, Witch = 66, Endermite = 67, Guardian = 68, Pig = 90, Sheep = 91, Cow = 92, Chicken = 93, Squid = 94,
  Wolf = 95, MushroomCow = 96, SnowMan = 97, Ozelot = 98, VillagerGolem = 99, EntityHorse = 100, Rabbit = 101,
  Villager = 120,
}
-- Before 1.11 some mobs shared one id with a field that tells them apart;
-- an egg of 1.9 or 1.10 carries that field in its "EntityTag" too (a 1.8
-- egg has only the number: a plain egg stands in, reported, as for kinds
-- that came later).
local typedEggs = {
  donkey = {field = "Type", value = 1}, mule = {field = "Type", value = 2},
  zombie_horse = {field = "Type", value = 3}, skeleton_horse = {field = "Type", value = 4},
  wither_skeleton = {field = "SkeletonType", value = 1, byte = true},
  stray = {field = "SkeletonType", value = 2, byte = true, since = 510},
  elder_guardian = {field = "Elder", value = 1, byte = true},
  husk = {field = "ZombieType", value = 6, since = 510},
  zombie_villager = {field = "IsVillager", value = 1, byte = true},
}
local function putEggField(entity, r)
  local f = r.eggField
  if f == nil then return end
  if f.byte then U.byte(entity, f.field, f.value) else U.int(entity, f.field, f.value) end
end

local function legacyEggKind(it, context)
  local tag = U.get(it, "tag")
  local entity = tag and U.get(tag, "EntityTag")
  local id = entity and U.val(entity, "id")
  if type(id) ~= "string" then return nil end
  return U.kindOf("entities", id, context)
end

-- Names the record's egg for the output: the items table's form of the
-- mob's egg, and the mob's id for the layouts that keep it in the tag.
local function writtenEgg(r, context)
  local e = ConversionTable:lookupByName("items", r.spawnKind .. EGG)
  if not (e.valid and e.id ~= "") and context.editionOut == U.JAVA and context.versionOut < V.JAVA_1_12_2 then
    -- Java 1.8 and 1.9 have no egg of the mob (a mob of a later version).
    r.id, r.meta = "egg", 0
    U.itemReplaced(r.spawnKind .. EGG, "egg")
    return
  end
  if not (e.valid and e.id ~= "") then
    -- The table holds only the items its input reads (a console save's
    -- eggs are all "spawn_egg"): Java names the egg by its mob.
    if context.editionOut ~= U.BEDROCK and not legacyJava(context, "Out") then r.id, r.meta = r.spawnKind .. EGG, 0 end
    return
  end
  if context.editionOut == U.BEDROCK then
    r.bedrockId, r.meta = U.bare(e.id), tonumber(e.meta) or 0
    return
  end
  r.id, r.meta = U.bare(e.id), tonumber(e.meta) or 0
  if legacyJava(context, "Out") then
    -- Console saves keep the layout of Java 1.12.
    local v = context.editionOut == U.JAVA and context.versionOut or CONSOLE_ITEMS
    r.eggEntity = U.idOf("entities", r.spawnKind, context)
    local typed = v < JAVA_NAMESPACED_ENTITIES and typedEggs[r.spawnKind] or nil
    if typed ~= nil and (v < JAVA_EGG_TAG or v < (typed.since or 0)) then
      r.eggEntity = nil
    elseif v < JAVA_EGG_TAG and oldMobNumbers[r.eggEntity or ""] == nil then
      r.eggEntity = nil
    elseif typed ~= nil then
      r.eggField = typed
    end
    -- A mob the version does not have: a plain egg, reported.
    if r.eggEntity == nil then
      r.id, r.meta = "egg", 0
      U.itemReplaced(r.spawnKind .. EGG, "egg")
    elseif v < JAVA_EGG_TAG then
      r.eggNumber, r.eggEntity = oldMobNumbers[r.eggEntity], nil
    elseif v >= JAVA_NAMESPACED_ENTITIES then
      r.eggEntity = U.ns(r.eggEntity)
    end
  end
end

-- A Java item compound -> record.
function I.readJava(it, context)
  local r = {enchants = {}, stored = {}}
  r.slot = U.val(it, "Slot")
  r.id = U.bare(U.val(it, "id", "air"))
  r.splash = r.id == "splash_potion"
  r.count = U.val(it, "count") or U.val(it, "Count", 1)
  r.damage = 0
  local comps = U.get(it, "components")
  if comps ~= nil then
    r.damage = U.val(comps, "minecraft:damage", 0)
    local name = U.val(comps, "minecraft:custom_name")
    if name then r.name = T.plain(name) end
    local lore = U.get(comps, "minecraft:lore")
    if lore then r.lore = readLore(lore, true) end
    local e = U.get(comps, "minecraft:enchantments")
    if e then readLevels(e, r.enchants) end
    e = U.get(comps, "minecraft:stored_enchantments")
    if e then readLevels(e, r.stored) end
    local dyed = U.get(comps, "minecraft:dyed_color")
    if dyed then
      r.color = (dyed.type == TYPE.COMPOUND) and U.val(dyed, "rgb") or dyed.value
    end
    local pc = U.get(comps, "minecraft:potion_contents")
    if pc then
      local p = (pc.type == TYPE.COMPOUND) and U.val(pc, "potion") or pc.value
      if type(p) == "string" then r.potion = U.bare(p) end
    end
    D.readJavaComponents(comps, r)
    local book = U.get(comps, "minecraft:written_book_content")
    local written = book ~= nil
    book = book or U.get(comps, "minecraft:writable_book_content")
    if book then
      r.book = {written = written, pages = {}}
      local title = U.get(book, "title")
      if title then r.book.title = U.val(title, "raw") or title.value end
      r.book.author = U.val(book, "author")
      for _, p in ipairs(U.children(U.get(book, "pages"))) do
        local raw = (p.type == TYPE.COMPOUND) and U.val(p, "raw", "") or p.value
        r.book.pages[#r.book.pages + 1] = written and T.plain(raw) or raw
      end
    end
    return r
  end
  r.damage = U.val(it, "Damage", 0)
  -- A filled map's own map is its data value before 1.13, a tag after.
  r.map = r.id == "filled_map" or nil
  if r.id == "potion" and context.editionIn == U.JAVA and context.versionIn < I.JAVA_POTION_NAMES then
    r.potion = potionOfOldData(r.damage)
    if (r.damage & 16384) ~= 0 then r.id = "splash_potion" end
    r.damage = 0
  end
  local tag = U.get(it, "tag")
  if tag ~= nil then
    r.damage = U.val(tag, "Damage", r.damage)
    local p = U.val(tag, "Potion")
    if type(p) == "string" then r.potion = U.bare(p) end
    local display = U.get(tag, "display")
    if display then
      local name = U.val(display, "Name")
      if name then r.name = T.plain(name) end
      r.color = U.val(display, "color")
      local lore = U.get(display, "Lore")
      if lore then
        r.lore = readLore(lore, context.editionIn == U.JAVA and context.versionIn >= JAVA_JSON_LORE)
      end
    end
    readJavaEnchants(U.get(tag, "Enchantments"), r.enchants, r)
    readJavaEnchants(U.get(tag, "ench"), r.enchants, r)
    readJavaEnchants(U.get(tag, "StoredEnchantments"), r.stored, r)
    D.readJavaTag(tag, r, r.id, context.editionIn == U.CONSOLE and CONSOLE_ITEMS or context.versionIn)
    local pages = U.get(tag, "pages")
    if pages then
      local written = U.val(tag, "title") ~= nil
      r.book = {written = written, title = U.val(tag, "title"), author = U.val(tag, "author"), pages = {}}
      for _, p in ipairs(U.children(pages)) do
        r.book.pages[#r.book.pages + 1] = written and T.plain(p.value) or p.value
      end
    end
  end
  return r
end

-- Bedrock names many block items by their block's states alone: "Block"
-- beside the item's name and a data value of 0 (a light gray wool is a
-- wool whose color is "silver", a lilac a double_plant whose type is
-- "syringa", an andesite wall a cobblestone_wall of the type "andesite").
-- The block with its states is a kind of the database (light_gray_wool),
-- and the item of that kind is written in the output's form: its own name
-- from Java 1.13, a name and data value before ("wool" 8, as the consoles
-- and Bedrock before its items had names of their own), or the version's
-- stand-in, reported, for an item it lacks. A block with no item of its
-- kind (a wall torch) leaves the item as its name gives it. Gives the
-- table's {id, meta}, or nil.
-- Kept per block and states: containers hold the same few again and again.
local blockItems = {}
local function itemOfBlock(context, name, block)
  local states = U.get(block, "states")
  if states == nil or states.type ~= TYPE.COMPOUND or states.childCount == 0 then return nil end
  local blockName = U.val(block, "name")
  if type(blockName) ~= "string" or blockName == "" then blockName = name end
  local typed = U.typedStates(states)
  local key = context.editionIn .. "|" .. context.versionIn .. "|" .. context.editionOut .. "|" .. context.versionOut
              .. "|" .. blockName .. "|" .. typed
  local known = blockItems[key]
  if known == nil then
    known = false
    -- The block in the version chosen, as the item is (a mangrove log's in
    -- a chunk a mixed conversion keeps in 1.17.1's layout too): its
    -- entry's name begins with the kind. The block is not written, so
    -- its stand-in is none to report: the item's is, where it has one.
    local kind = string.match(ConversionTable:kindChosen("blocks", U.ns(blockName), typed, context.versionIn),
                              "^(%S+)")
    if kind then
      local item = ConversionTable:lookupByName("items", kind)
      if item.valid and item.id ~= "" then known = {id = U.bare(item.id), meta = tonumber(item.meta) or 0} end
    end
    blockItems[key] = known
  end
  return known or nil
end

-- A Bedrock item compound -> record.
function I.readBedrock(it, context)
  local r = {enchants = {}, stored = {}}
  r.slot = U.val(it, "Slot")
  local name = U.val(it, "Name", "")
  r.count = U.val(it, "Count", 1)
  local meta = U.val(it, "Damage", 0)
  r.damage = 0
  local tag = U.get(it, "tag")
  if tag ~= nil then
    r.damage = U.val(tag, "Damage", 0)
    local display = U.get(tag, "display")
    if display then
      r.name = U.val(display, "Name")
      local lore = U.get(display, "Lore")
      if lore then r.lore = readLore(lore, false) end
    end
    local color = U.val(tag, "customColor")
    if color then r.color = color & 0xFFFFFF end
    for _, e in ipairs(U.children(U.get(tag, "ench"))) do
      local number = U.val(e, "id", -1)
      local id = javaEnchant[number]
      if id then
        r.enchants[#r.enchants + 1] = {id = id, lvl = U.val(e, "lvl", 1)}
      else
        leaveOut(r, "number " .. tostring(number))
      end
    end
    local pages = U.get(tag, "pages")
    if pages then
      local title = U.val(tag, "title")
      r.book = {written = title ~= nil, title = title, author = U.val(tag, "author"), pages = {}}
      for _, p in ipairs(U.children(pages)) do
        r.book.pages[#r.book.pages + 1] = U.val(p, "text", "")
      end
    end
  end
  local bare = U.bare(name)
  meta = D.readBedrock(tag, r, bare, meta)
  -- A filled map ("map" before 1.16.100) keeps its own map by its id.
  r.map = (bare == "map" or bare == "filled_map") or nil
  r.splash = bare == "splash_potion"
  if potionItems[bare] or (bare == "arrow" and meta > 0) then
    local p = bedrockPotions[(bare == "arrow") and meta or (meta + 1)]
    if p and javaOfBedrockPotion[p] then
      potionReplaced(bare == "arrow" and "tipped_arrow" or bare, p, javaOfBedrockPotion[p])
    end
    if p then r.potion = javaOfBedrockPotion[p] or p end
    meta = 0
  end
  local kindName
  r.id, r.meta, kindName = mapId(context, name, meta)
  r.spawnKind = kindName and string.match(kindName, "^(.+)" .. EGG .. "$")
  local block = U.get(it, "Block")
  local ofBlock = block ~= nil and meta == 0 and block.type == TYPE.COMPOUND and itemOfBlock(context, name, block)
  if ofBlock then r.id, r.meta = ofBlock.id, ofBlock.meta end
  if bare == "arrow" and r.potion then
    r.id = "tipped_arrow"
    -- Java before 1.9 has no tipped arrow: the table's stand-in (a plain
    -- arrow), reported.
    local e = context.editionOut ~= U.BEDROCK and ConversionTable:lookupByName("items", r.id)
    if e and e.valid and e.id ~= "" then r.id, r.meta = U.bare(e.id), tonumber(e.meta) or 0 end
  end
  if r.id == "enchanted_book" and #r.enchants > 0 then
    r.stored, r.enchants = r.enchants, {}
  end
  return r
end

-- Bedrock to another Bedrock version: the name and data value that version
-- writes the item with (its stand-in where it lacks the item). A data value
-- the table does not tell apart (a potion's kind) is kept.
local function bedrockForm(context, name, damage)
  local f = itemEntry(context, U.bare(name), damage, true)
  if not f then return name, damage end
  local meta = f.meta
  if not f.exact and meta == 0 then meta = damage end
  return U.ns(f.id), meta
end

-- Whether items keep their layout in this conversion (one edition, and on
-- Java both sides of the components change): then they are copied whole.
local function sameLayout(context)
  if context.editionIn ~= context.editionOut then return false end
  if context.editionIn ~= U.JAVA then return true end
  return not javaSidesDiffer(context)
end

-- Early console saves number their items ("id" 35, as Java before 1.8):
-- such an item is read and written in the output's form, never copied.
local function numberedConsoleItem(it, context)
  return context.editionIn == U.CONSOLE and type(U.val(it, "id")) == "number"
end

-- An item of the input edition -> record.
function I.read(it, context)
  if it == nil or it.type ~= TYPE.COMPOUND then return nil end
  if sameLayout(context) and not numberedConsoleItem(it, context) then
    local id = U.val(it, "id") or U.val(it, "Name")
    if id == nil or id == "" or U.bare(id) == "air" then return nil end
    local r = {original = it, slot = U.val(it, "Slot"), enchants = {}, stored = {}}
    -- Another Bedrock version may lack the item or name it otherwise.
    if context.editionIn == U.BEDROCK and context.versionIn ~= context.versionOut then
      local damage = U.val(it, "Damage", 0)
      local name, meta = bedrockForm(context, id, damage)
      local block = U.get(it, "Block")
      local ofBlock = block ~= nil and damage == 0 and block.type == TYPE.COMPOUND and itemOfBlock(context, id, block)
      if ofBlock then name, meta = U.ns(ofBlock.id), ofBlock.meta end
      if name ~= id or meta ~= damage then r.bedrockId, r.meta = name, meta end
      r.reform = true
    end
    return r
  end
  -- Empty slots (most of a mob's equipment) end here, before the whole
  -- record is read.
  if context.editionIn == U.BEDROCK then
    local name = U.val(it, "Name")
    if name == nil or name == "" then return nil end
  else
    local id = U.val(it, "id")
    if id == nil or id == "" or id == 0 or U.bare(id) == "air" then return nil end
  end
  local r
  if context.editionIn == U.BEDROCK then
    r = I.readBedrock(it, context)
    if r.id == "" or r.id == "air" then return nil end
  else
    r = I.readJava(it, context)
    if r.id == "air" then return nil end
    -- Between Java's "tag" layouts on either side of 1.13 only the name
    -- and the Damage field change: the rest of the item is kept whole.
    local retag = context.editionIn == U.JAVA and context.editionOut == U.JAVA
                  and context.versionIn < I.JAVA_COMPONENTS and context.versionOut < I.JAVA_COMPONENTS
    if retag then r.retag = it end
    if legacyJava(context, "In") and r.id == "spawn_egg" then
      r.spawnKind = legacyEggKind(it, context)
      if r.spawnKind == nil and context.editionOut == U.JAVA and context.versionOut < V.JAVA_1_12_2 then
        -- A mob Java 1.8 or 1.9 has no kind for: a plain egg, reported.
        local tag = U.get(it, "tag")
        local mob = tag and U.get(tag, "EntityTag") and U.val(U.get(tag, "EntityTag"), "id")
        r.id, r.meta = "egg", 0
        U.itemReplaced((type(mob) == "string" and U.bare(mob) or "spawn") .. EGG, "egg")
      end
    elseif string.find(r.id, EGG .. "$") then
      local e = ConversionTable:lookup("items", r.id, "", context.versionIn)
      r.spawnKind = string.match(e.valid and e.name or r.id, "^(.+)" .. EGG .. "$")
    end
    if legacyJava(context, "In") then
      mapLegacyJava(context, r)
    elseif context.editionOut ~= U.BEDROCK and javaSidesDiffer(context) then
      -- Names of one era to the other's, through the table.
      local e = ConversionTable:lookup("items", r.id, "", context.versionIn)
      if e.valid and e.id ~= "" then r.id, r.meta = U.bare(e.id), tonumber(e.meta) or 0 end
    elseif context.editionOut == U.BEDROCK then
      r.bedrockId, r.meta = mapId(context, r.id, 0)
    else
      r.id = mapId(context, r.id, 0)
    end
  end
  if r.spawnKind then writtenEgg(r, context) end
  -- A filled map shows a map the world keeps apart, which is not
  -- converted: the item arrives without its picture.
  if r.map and context.editionIn ~= context.editionOut then D.lost(r, "map contents") end
  return r
end

-- Record -> a Bedrock item compound named `name` for the conversion
-- `context` (the enchantments of enchantVersion's version).
function I.writeBedrock(r, name, context)
  local it = TagCompound.new(name or "")
  if r.slot ~= nil then U.byte(it, "Slot", r.slot) end
  local id, aux = r.bedrockId or r.id, r.meta or 0
  if r.potion and potionItems[r.id] then
    local stand = bedrockOfJavaPotion[r.potion]
    if stand then potionReplaced(r.id, r.potion, stand) end
    local p = potionAux[stand or r.potion] or 0
    if r.id == "tipped_arrow" then
      id, aux = "arrow", p + 1
    else
      aux = p
    end
  end
  local data = TagCompound.new("tag")
  aux = D.writeBedrock(r, id, aux, function() return data end,
                     D.drawingVersion(context, context and context.versionOut))
  U.str(it, "Name", U.ns(id))
  U.byte(it, "Count", r.count or 1)
  U.short(it, "Damage", aux)
  U.byte(it, "WasPickedUp", 0)
  local needTag = (r.damage or 0) ~= 0 or r.name or r.lore or r.color or #r.enchants > 0 or #r.stored > 0 or r.book
                  or data.childCount > 0
  if needTag then
    local tag = U.put(it, data)
    if (r.damage or 0) ~= 0 then U.int(tag, "Damage", r.damage) end
    if r.name or r.lore then
      local display = U.compound(tag, "display")
      if r.name then U.str(display, "Name", r.name) end
      if r.lore then writeLore(display, "Lore", r.lore, false) end
    end
    if r.color then U.int(tag, "customColor", U.signed32(0xFF000000 | r.color)) end
    local all = {}
    for _, e in ipairs(r.enchants) do all[#all + 1] = e end
    for _, e in ipairs(r.stored) do all[#all + 1] = e end
    if #all > 0 then
      local version = enchantVersion(context)
      local list = U.list(tag, "ench")
      for _, e in ipairs(all) do
        local id = bedrockEnchant[e.id]
        if id and version < (bedrockEnchantSince[e.id] or 0) then id = nil end
        if id then
          local c = TagCompound.new("")
          U.short(c, "id", id)
          U.short(c, "lvl", e.lvl)
          list:addChild(c)
        else
          leaveOut(r, e.id)
        end
      end
    end
    if r.book then
      if r.book.written then
        U.str(tag, "title", r.book.title or "")
        U.str(tag, "author", r.book.author or "")
        U.int(tag, "generation", 0)
      end
      local pages = U.list(tag, "pages")
      for _, p in ipairs(r.book.pages) do
        local c = TagCompound.new("")
        U.str(c, "text", p)
        U.str(c, "photoname", "")
        pages:addChild(c)
      end
    end
  end
  return it
end

local function writeLevels(parent, name, list)
  if #list == 0 then return end
  local comp = U.compound(parent, name)
  local levels = U.compound(comp, "levels")
  for _, e in ipairs(list) do U.int(levels, U.ns(e.id), e.lvl) end
end

-- The enchantments `list` of the record `r` as the list `name` of `tag` in
-- the layout of `version`: before 1.13 the list of an item's own
-- enchantments is "ench" and every id a number. Enchantments the version
-- `has` lacks (or it numbers none for) are left out, reported.
local function writeOldEnchants(tag, name, list, version, has, r)
  if #list == 0 then return end
  local numbered = version < I.JAVA_FLAT
  if numbered and name == "Enchantments" then name = "ench" end
  local l = U.list(tag, name)
  for _, e in ipairs(list) do
    local id = U.ns(e.id == "sweeping_edge" and "sweeping" or e.id)
    if has < (javaEnchantSince[e.id] or 0) then
      id = nil
    elseif numbered then
      id = legacyJavaEnchant[e.id]
    end
    if id ~= nil then
      local c = TagCompound.new("")
      if numbered then U.short(c, "id", id) else U.str(c, "id", id) end
      U.short(c, "lvl", e.lvl)
      l:addChild(c)
    else
      leaveOut(r, e.id)
    end
  end
end

-- Record -> a Java item compound named `name` for data version `version`
-- (its layout) in the conversion `context` (the enchantments of
-- enchantVersion's version; without a context, `version`'s).
function I.writeJava(r, version, name, context)
  local it = TagCompound.new(name or "")
  if r.slot ~= nil then U.byte(it, "Slot", r.slot) end
  U.str(it, "id", U.ns(r.id))
  if version >= I.JAVA_COMPONENTS then
    U.int(it, "count", r.count or 1)
    local comps = nil
    local function c()
      comps = comps or U.compound(it, "components")
      return comps
    end
    if (r.damage or 0) ~= 0 then U.int(c(), "minecraft:damage", r.damage) end
    if r.name then U.str(c(), "minecraft:custom_name", T.json(r.name)) end
    if r.lore then writeLore(c(), "minecraft:lore", r.lore, true) end
    if #r.enchants > 0 then writeLevels(c(), "minecraft:enchantments", r.enchants) end
    if #r.stored > 0 then writeLevels(c(), "minecraft:stored_enchantments", r.stored) end
    if r.color then U.int(U.compound(c(), "minecraft:dyed_color"), "rgb", r.color) end
    if r.potion and potionItems[r.id] then
      U.str(U.compound(c(), "minecraft:potion_contents"), "potion", U.ns(r.potion))
    end
    D.writeJavaComponents(r, r.id, D.drawingVersion(context, version), c)
    if r.book then
      local book = U.compound(c(), r.book.written and "minecraft:written_book_content"
                                                  or "minecraft:writable_book_content")
      if r.book.written then
        U.str(U.compound(book, "title"), "raw", r.book.title or "")
        U.str(book, "author", r.book.author or "")
      end
      local pages = U.list(book, "pages")
      for _, p in ipairs(r.book.pages) do
        local pc = TagCompound.new("")
        U.str(pc, "raw", r.book.written and T.json(p) or p)
        pages:addChild(pc)
      end
    end
    return it
  end
  U.byte(it, "Count", r.count or 1)
  local tag = nil
  local function t()
    tag = tag or U.compound(it, "tag")
    return tag
  end
  local oldPotion = r.potion and potionItems[r.id] and version < I.JAVA_POTION_NAMES
  if oldPotion then
    -- Splash potions were potions with the splash bit; nothing older
    -- holds lingering potions or tipped arrows.
    -- (The items table names a splash potion a potion there already.)
    local splash = r.id == "splash_potion" or r.splash
    if splash then U.str(it, "id", "minecraft:potion") end
    U.short(it, "Damage", oldDataOfPotion(r.potion, splash))
  elseif version < I.JAVA_FLAT then
    -- One field for both: an item either has a data value or wears.
    U.short(it, "Damage", r.eggNumber or ((r.damage or 0) ~= 0 and r.damage or (r.meta or 0)))
    if r.eggEntity then
      local entity = U.compound(t(), "EntityTag")
      U.str(entity, "id", r.eggEntity)
      putEggField(entity, r)
    end
  elseif (r.damage or 0) ~= 0 then
    U.int(t(), "Damage", r.damage)
  end
  if r.potion and potionItems[r.id] and not oldPotion then U.str(t(), "Potion", U.ns(r.potion)) end
  if r.name or r.lore or r.color then
    local display = U.compound(t(), "display")
    -- Names are JSON text from 1.13 on, lore from 1.14, plain text before.
    if r.name then U.str(display, "Name", version < I.JAVA_FLAT and r.name or T.json(r.name)) end
    if r.lore then writeLore(display, "Lore", r.lore, version >= JAVA_JSON_LORE) end
    if r.color then U.int(display, "color", r.color) end
  end
  if #r.enchants > 0 or #r.stored > 0 then
    local has = context and enchantVersion(context) or version
    writeOldEnchants(t(), "Enchantments", r.enchants, version, has, r)
    writeOldEnchants(t(), "StoredEnchantments", r.stored, version, has, r)
  end
  if r.book then
    if r.book.written then
      U.str(t(), "title", r.book.title or "")
      U.str(t(), "author", r.book.author or "")
    end
    local pages = U.list(t(), "pages")
    for _, p in ipairs(r.book.pages) do
      pages:addChild(TagString.new("", r.book.written and T.json(p) or p))
    end
  end
  D.writeJavaTag(r, r.id, version, t, D.drawingVersion(context, version))
  return it
end

-- A kept item's enchantment lists in the form `version` reads: numbers in
-- "ench" and "StoredEnchantments" before 1.13, names in "Enchantments" and
-- "StoredEnchantments" from then on (the game reads no other list, nor
-- names before or numbers after); those the output lacks are left out.
-- An empty list stays one: before 1.13 it gives the item its glint.
local function retagEnchants(tag, version, r, context)
  local own, stored = {}, {}
  local emptyOwn, emptyStored = false, false
  for _, name in ipairs({"ench", "Enchantments", "StoredEnchantments"}) do
    local l = U.get(tag, name)
    if l ~= nil then
      tag:removeChild(l:getRow())
      if l.type == TYPE.LIST then
        if name == "StoredEnchantments" then
          readJavaEnchants(l, stored, r)
          emptyStored = l.childCount == 0
        else
          readJavaEnchants(l, own, r)
          emptyOwn = emptyOwn or l.childCount == 0
        end
      end
    end
  end
  if #own > 0 or #stored > 0 then
    local has = enchantVersion(context)
    writeOldEnchants(tag, "Enchantments", own, version, has, r)
    writeOldEnchants(tag, "StoredEnchantments", stored, version, has, r)
  end
  if emptyOwn and #own == 0 then U.list(tag, version < I.JAVA_FLAT and "ench" or "Enchantments") end
  if emptyStored and #stored == 0 then U.list(tag, "StoredEnchantments") end
end

-- A kept item's name (and lore) as JSON text or plain text, whichever
-- `versionOut` reads, from what `versionIn` wrote.
local function retagDisplay(tag, versionIn, versionOut)
  local display = U.get(tag, "display")
  if display == nil or display.type ~= TYPE.COMPOUND then return end
  local function texts(since)
    local fromJson, toJson = versionIn >= since, versionOut >= since
    if fromJson == toJson then return nil end
    return toJson and T.json or T.plain
  end
  local nameAs = texts(I.JAVA_FLAT)
  local name = U.get(display, "Name")
  if nameAs and name ~= nil and name.type == TYPE.STRING then U.str(display, "Name", nameAs(name.value)) end
  local loreAs = texts(JAVA_JSON_LORE)
  local lore = U.get(display, "Lore")
  if loreAs and lore ~= nil and lore.type == TYPE.LIST then
    local out = TagList.new("Lore")
    for _, line in ipairs(U.children(lore)) do
      if line.type == TYPE.STRING then out:addChild(TagString.new("", loreAs(line.value))) end
    end
    U.put(display, out)
  end
end

-- A Java item in the "tag" layout with its id and damage fields, its
-- enchantments, texts and the items it holds (a shulker box's) written for
-- the output version, everything else as it was.
-- The items a compound holds under "Items" (a shulker box's), each
-- converted for the output; those with no form there leave the list.
local function convertHeldItems(holder, context)
  local held = U.get(holder, "Items")
  if held ~= nil and held.type == TYPE.LIST and held.childCount > 0 then
    I.convertList(holder, holder, "Items", nil, context)
  end
end

local function retagJava(r, context, name)
  local version = context.versionOut
  local c = r.retag:clone()
  c.name = name or ""
  U.str(c, "id", U.ns(r.id))
  for i = c.childCount - 1, 0, -1 do
    local n = c:child(i).name
    if n == "Damage" or (n == "Slot" and r.slot == nil) then c:removeChild(i) end
  end
  local tag = U.get(c, "tag")
  if tag ~= nil and tag.type ~= TYPE.COMPOUND then
    c:removeChild(tag:getRow())
    tag = nil
  end
  if tag ~= nil then
    for i = tag.childCount - 1, 0, -1 do
      if tag:child(i).name == "Damage" then tag:removeChild(i) end
    end
    retagEnchants(tag, version, r, context)
    retagDisplay(tag, context.versionIn, version)
    local box = U.get(tag, "BlockEntityTag")
    if box ~= nil and box.type == TYPE.COMPOUND then
      convertHeldItems(box, context)
      D.retagJava(box, r.id, context.versionIn, version, r, D.drawingVersion(context, version))
    end
  end
  if version < I.JAVA_FLAT then
    local data = r.eggNumber or ((r.damage or 0) ~= 0 and r.damage or (r.meta or 0))
    if r.potion and potionItems[r.id] and version < I.JAVA_POTION_NAMES then
      -- Before 1.9 the potion is the data value alone.
      data = oldDataOfPotion(r.potion, r.splash)
      if tag ~= nil and U.get(tag, "Potion") ~= nil then tag:removeChild(tag.lastFound:getRow()) end
    end
    U.short(c, "Damage", data)
    if r.eggEntity then
      tag = tag or U.compound(c, "tag")
      local entity = U.get(tag, "EntityTag")
      if entity == nil or entity.type ~= TYPE.COMPOUND then entity = U.compound(tag, "EntityTag") end
      for i = entity.childCount - 1, 0, -1 do
        if entity:child(i).name == "id" then entity:removeChild(i) end
      end
      U.str(entity, "id", r.eggEntity)
      putEggField(entity, r)
    end
  elseif (r.damage or 0) ~= 0 then
    tag = tag or U.compound(c, "tag")
    U.int(tag, "Damage", r.damage)
  end
  if r.potion and potionItems[r.id] and version >= I.JAVA_POTION_NAMES and context.versionIn < I.JAVA_POTION_NAMES then
    U.str(tag or U.compound(c, "tag"), "Potion", U.ns(r.potion))
  end
  return c
end

-- A copied Bedrock item `c` in the form of the output version: its name
-- and data value, and the items it holds (a shulker box's).
function I.reformBedrock(c, r, context)
  if r.bedrockId ~= nil then
    U.str(c, "Name", r.bedrockId)
    U.short(c, "Damage", r.meta)
  end
  -- The block of a renamed item, and of any item an older version reads,
  -- is that game's to choose by the name and data value: the newer game's
  -- block (its states and their version) is none it knows.
  local block = U.get(c, "Block")
  if block ~= nil and (r.bedrockId ~= nil or context.versionOut < context.versionIn) then
    c:removeChild(block:getRow())
  end
  local tag = U.get(c, "tag")
  -- Enchantments the older version lacks leave the item.
  local ench = tag and U.get(tag, "ench")
  if ench ~= nil and ench.type == TYPE.LIST and context.versionOut < context.versionIn then
    local version = enchantVersion(context)
    for i = ench.childCount - 1, 0, -1 do
      local id = U.val(ench:child(i), "id", -1)
      local since = bedrockEnchantSinceById[id]
      if since ~= nil and version < since then
        ench:removeChild(i)
        leaveOut(r, javaEnchant[id])
      end
    end
  end
  if tag ~= nil then convertHeldItems(tag, context) end
end

-- An item compound of a list or field of an entity or player, converted;
-- nil for anything else (an empty slot, a position).
local function heldItem(t, context)
  if t.type ~= TYPE.COMPOUND then return nil end
  local name = U.val(t, "Name")
  if name == nil or name == "" then return nil end
  local r = I.read(t, context)
  return r and I.write(r, context, t.name)
end

-- Between two Bedrock versions an actor, a player or a block entity these
-- scripts do not know is copied whole: the items it holds anywhere (in
-- lists, which keep their empty slots, and in fields) are put in the output
-- version's forms. `c` is the copy, changed in place; children named as
-- one of the compound `rebuilt` (converted already) are left alone.
function I.reformHeld(c, context, rebuilt)
  if context.editionIn ~= U.BEDROCK or context.editionOut ~= U.BEDROCK
     or context.versionIn == context.versionOut then
    return
  end
  for _, child in ipairs(U.children(c)) do
    if rebuilt ~= nil and rebuilt:contains(child.name) then
      -- converted with the rest of its block entity
    elseif child.type == TYPE.LIST and child.childCount > 0 and child:child(0).type == TYPE.COMPOUND then
      local out, changed = TagList.new(child.name), false
      for _, t in ipairs(U.children(child)) do
        local x = heldItem(t, context)
        if x == nil then I.reformHeld(t, context) end
        changed = changed or x ~= nil
        out:addChild(x or t:clone())
      end
      if changed then U.put(c, out) end
    elseif child.type == TYPE.COMPOUND then
      local x = heldItem(child, context)
      if x then U.put(c, x) else I.reformHeld(child, context) end
    end
  end
end

function I.write(r, context, name)
  if r.retag ~= nil then
    return retagJava(r, context, name)
  end
  if r.original ~= nil then
    local c = r.original:clone()
    c.name = name or ""
    if r.slot == nil then
      for i = c.childCount - 1, 0, -1 do
        if c:child(i).name == "Slot" then c:removeChild(i) end
      end
    end
    if r.reform then I.reformBedrock(c, r, context) end
    if context.versionIn ~= context.versionOut and context.editionOut ~= U.CONSOLE then
      D.keepDrawn(c, context.editionOut == U.BEDROCK, D.drawingVersion(context), r)
    end
    return c
  end
  if context.editionOut == U.BEDROCK then
    return I.writeBedrock(r, name, context)
  end
  return I.writeJava(r, context.editionOut == U.CONSOLE and CONSOLE_ITEMS or context.versionOut, name, context)
end

-- Converts one item (nil when it is empty or unreadable).
function I.convert(it, context, name)
  local r = I.read(it, context)
  if r == nil then return nil end
  return I.write(r, context, name)
end

-- Converts the list `name` of `from` into the list `newName` of `to`
-- (`to` may be `from`: the list is replaced once it is converted).
function I.convertList(from, to, name, newName, context)
  local list = U.get(from, name)
  local out = TagList.new(newName or name)
  for _, it in ipairs(U.children(list)) do
    local c = I.convert(it, context, "")
    if c then out:addChild(c) end
  end
  return U.put(to, out)
end

return I
