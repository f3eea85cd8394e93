-- The Lua side of the NBT style worker. RegisterExtensions loads the enabled
-- extensions once, in run order; RunExtensions runs their style
-- sub-extensions over a copy of the open file's tree. Any error ends the
-- call and is reported by the worker.

package.path = BASE_PATH .. "/?.lua;" .. package.path

extensions = {}
recursiveExtensions = {}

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

function RegisterExtensions(list)
    if list == "" then
        return
    end
    for part in string.gmatch(list, "[^,]+") do
        local id = part:match("^%s*(.-)%s*$")
        if id ~= "" then
            local module = require(id .. "/main")
            if type(module) == "table" then
                for _, sub in ipairs(subExtensionsOf(module)) do
                    if type(sub) == "table" and sub.type == EXTENSION_TYPE.NBT_EDITOR_STYLE then
                        extensions[#extensions + 1] = sub
                        if sub.recursive == true then
                            recursiveExtensions[#recursiveExtensions + 1] = sub
                        end
                    end
                end
            end
        end
    end
end

-- A tag before its children, the children in index order.
local function walk(root, current, context)
    for _, sub in ipairs(recursiveExtensions) do
        sub:recursion(root, current, context)
    end
    local kind = current.type
    if kind == TYPE.COMPOUND or kind == TYPE.LIST then
        for i = 0, current.childCount - 1 do
            walk(root, current:child(i), context)
        end
    end
end

function RunExtensions(root, context)
    for _, sub in ipairs(extensions) do
        sub:main(root, context)
    end
    if #recursiveExtensions > 0 then
        walk(root, root, context)
    end
end
