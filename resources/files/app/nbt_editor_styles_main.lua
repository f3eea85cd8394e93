-- The Lua side of the NBT style worker. RegisterExtension loads one enabled
-- extension; RunExtension runs one extension's style mains, RunRecursions
-- the recursive ones of several over a copy of the open file's tree. An
-- error ends the call; the worker names the extension at fault (from
-- RUNNING_EXTENSION) and leaves it out.

package.path = BASE_PATH .. "/?.lua;" .. package.path

-- The values of a module's table in a fixed order: the list part first,
-- then the named entries by name.
local function subExtensionsOf(module)
    local result = {}
    local named = {}
    local count = #module
    for i = 1, count do
        result[#result + 1] = module[i]
    end
    for key in pairs(module) do
        if not (math.type(key) == "integer" and key >= 1 and key <= count) then
            named[#named + 1] = key
        end
    end
    table.sort(named, function(a, b) return tostring(a) < tostring(b) end)
    for _, key in ipairs(named) do
        result[#result + 1] = module[key]
    end
    return result
end

-- The style sub-extensions of each loaded extension, by extension id, and
-- those of them that are recursive.
extensions = {}
recursiveExtensions = {}

-- Loads extension `id`. The worker calls it once per enabled extension, in
-- run order, so that an error names the extension that raised it.
function RegisterExtension(id)
    RUNNING_EXTENSION = id
    local subs, recursive = {}, {}
    extensions[id] = subs
    recursiveExtensions[id] = recursive
    local module = require(id .. "/main")
    if type(module) == "table" then
        for _, sub in ipairs(subExtensionsOf(module)) do
            if type(sub) == "table" and sub.type == EXTENSION_TYPE.NBT_EDITOR_STYLE then
                subs[#subs + 1] = sub
                if sub.recursive == true then
                    recursive[#recursive + 1] = sub
                end
            end
        end
    end
end

-- The extension whose code runs now. The worker reads it (raw) when a call
-- fails, to name the extension at fault.
RUNNING_EXTENSION = ""

-- A tag before its children, the children in index order; at each tag every
-- entry of `subs` ({id, sub}) in order.
local function walk(subs, root, current, context)
    for _, entry in ipairs(subs) do
        RUNNING_EXTENSION = entry.id
        entry.sub:recursion(root, current, context)
    end
    local kind = current.type
    if kind == TYPE.COMPOUND or kind == TYPE.LIST then
        for i = 0, current.childCount - 1 do
            walk(subs, root, current:child(i), context)
        end
    end
end

-- The mains of extension `id`'s style sub-extensions, in list order.
function RunExtension(id, root, context)
    RUNNING_EXTENSION = id
    for _, sub in ipairs(extensions[id] or {}) do
        sub:main(root, context)
    end
end

-- One walk over the tree with the recursive sub-extensions of the
-- extensions `list` names (ids joined by ",", in run order). The worker
-- calls it after every extension's mains; when an extension fails, it runs
-- the walk again without it.
function RunRecursions(list, root, context)
    local subs = {}
    for id in string.gmatch(list, "[^,]+") do
        for _, sub in ipairs(recursiveExtensions[id] or {}) do
            subs[#subs + 1] = {id = id, sub = sub}
        end
    end
    if #subs > 0 then
        walk(subs, root, root, context)
    end
end
