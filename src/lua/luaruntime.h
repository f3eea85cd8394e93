#pragma once

// One Lua 5.3 state with the bridge to the program's QObject classes.
//
// Lua-visible classes are LuaObject subclasses; scripts reach their Qt
// invokable methods, invokable constructors and properties by name through
// the meta-object. Only the members that a class itself declares are found
// (inherited ones are not), so every Lua-visible class declares again what it
// offers. Overloads are told apart by argument count alone.
//
// An object in Lua is a full userdata holding one QSharedPointer<LuaObject>:
// Lua shares ownership with the native side, and the object goes when its
// last owner lets go. Fields a script sets on an object that are not Qt
// properties live in a table of that userdata.
//
// Thread safety: none. A runtime is made on the thread that uses it and used
// only there. Objects shared with other threads rely on QSharedPointer's
// atomic counts only.
//
// Errors: bridge misuse inside Lua raises Lua errors, which unwind (Lua is
// built as C++, so native destructors run) to the protected call of runFile,
// runScript or callFunction. Those log and report; nothing here throws
// across its interface.

#include <QByteArray>
#include <QElapsedTimer>
#include <QGenericArgument>
#include <QHash>
#include <QPair>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

struct lua_State;
struct lua_Debug;
class LuaObject;
class LuaTypeConverter;

class LuaRuntime
{
public:
    // Which standard libraries a state gets.
    enum class Libraries {
        // Every standard library (local scripts the user installed).
        Full,
        // For downloaded code: base (without dofile and loadfile; load takes
        // text chunks only), coroutine, table, string (without dump), math,
        // utf8, and os.clock/date/difftime/time. No io, no debug, no C
        // modules; `require` loads only "<BASE_PATH>/<name>.lua" files that
        // lie inside the base folder (no absolute names, no ".."). Each
        // folder and file name of a module is matched without regard to
        // case when no entry is spelled exactly so (extension folders are
        // named by users, ids are lower case).
        // `package` holds only `path` (not used) and `loaded`.
        Restricted,
    };

    // Makes the state and installs the bridge; does not run anything. An
    // empty path gives a runtime without a state. readOnly: objects can be
    // read but not changed (properties, and methods tagged L_WR).
    LuaRuntime(const QString& path, bool readOnly, bool pathIsFolder,
               Libraries libraries = Libraries::Full);
    ~LuaRuntime();
    LuaRuntime(const LuaRuntime&) = delete;
    LuaRuntime& operator=(const LuaRuntime&) = delete;

    // Runs the file at the runtime's path as one chunk. A missing or
    // unreadable file gives false without a message; a load or run error is
    // logged as "ERROR-" + message and gives false.
    bool runFile();
    // The same for a script given as bytes.
    bool runScript(const QByteArray& source);
    // Ends the state (objects that only Lua held go with it).
    void close();

    // Calls the global Lua function `name` with the arguments up to the
    // first one without a type name, and stores one result of the return
    // argument's type (an empty type name: no result). Does nothing unless a
    // script has run. A missing function logs "Could not find Lua function
    // '<name>'" and sets the error flag; a Lua error is logged as its message
    // and sets the error flag; the result is then left as it was.
    //
    // Ownership: a LuaObject argument (a "Tag*") that no QSharedPointer holds
    // yet is handed over to Lua, which then owns it: the caller must not
    // delete it. A LuaObject result is shared with Lua and stays valid until
    // the next callFunction or close(); take LuaObject::sharedOf(result) to
    // keep it longer, and never delete it.
    //
    // The Lua stack is left as it was found on every path.
    void callFunction(const QString& name, QGenericReturnArgument ret = QGenericReturnArgument(),
                      QGenericArgument a0 = QGenericArgument(nullptr), QGenericArgument a1 = QGenericArgument(nullptr),
                      QGenericArgument a2 = QGenericArgument(nullptr), QGenericArgument a3 = QGenericArgument(nullptr),
                      QGenericArgument a4 = QGenericArgument(nullptr), QGenericArgument a5 = QGenericArgument(nullptr),
                      QGenericArgument a6 = QGenericArgument(nullptr), QGenericArgument a7 = QGenericArgument(nullptr),
                      QGenericArgument a8 = QGenericArgument(nullptr), QGenericArgument a9 = QGenericArgument(nullptr));

    // Publishes a LuaObject subclass: the global class table `ClassName` with
    // "new", and the metatable "ClassName_MT".
    void registerClass(const QMetaObject* metaObject);

    // Pushes `object` as a Lua object value (nil for null) and sets it as
    // the global `name`. The object becomes shared with Lua.
    void setGlobalObject(const char* name, const QSharedPointer<LuaObject>& object);

    // True when the global `name` holds the boolean true (read raw, without
    // calling into Lua); false without a state.
    bool globalIsTrue(const char* name) const;
    // The string the global `name` holds (read raw, without calling into
    // Lua, so also after a call that ran out of time); empty for any other
    // value and without a state.
    QString globalString(const char* name) const;
    // True when the global `name` holds a Lua function (read raw); false
    // without a state. For entry points that older scripts may lack.
    bool globalIsFunction(const char* name) const;

    // A full garbage collection (nothing without a state).
    void collectGarbage();
    // Paces the incremental collector between units of work (chunks):
    // counts `kilobytes` as if the state had just allocated that much, and
    // lets the collector do the work that allocation earns. Native objects
    // that Lua shares (tags, chunks) weigh only a few bytes on the Lua heap;
    // the charge stands in for them, so that the garbage they pin stays in
    // proportion to the live heap while a collection never walks the whole
    // heap per unit. True when a collection cycle ended during the call.
    // Nothing (false) without a state.
    bool collectGarbageStep(int kilobytes);
    // The same for the protected calls made since the last such step:
    // charges `kilobytes` for each (at most the charge of one step per
    // call), and nothing at all when no call was made, since a state that
    // ran nothing made no garbage. False when nothing was done.
    bool collectGarbageAfterCalls(int kilobytes);

    // Time budget of restricted runtimes (downloaded code). Each protected
    // call (runFile, runScript, callFunction) that runs Lua code longer
    // than `milliseconds` ends with a Lua error, which the call reports as
    // any other error; 0 (the default) sets no limit. Checked every few
    // thousand Lua instructions, so time spent inside one native call is
    // not cut short. Nothing for a full runtime.
    void setTimeLimit(qint64 milliseconds);
    // Restricted runtimes: while *flag is true, every protected call ends at
    // once with a Lua error. The flag may be set from any thread (a worker
    // being destroyed stops its pass); it must outlive the runtime or be
    // reset with null.
    void setInterruptFlag(const std::atomic<bool>* flag);

    // Whether a failed runFile, runScript or callFunction logs its message
    // (on by default). A caller that tells the user about each failure in
    // its own words (from lastError) switches it off, so that the raw Lua
    // message is not logged besides.
    void setLogsErrors(bool logs) { logsErrors = logs; }

    bool isRunning() const { return running; }
    bool hasError() const { return error; }
    bool isReadOnly() const { return readOnly; }
    lua_State* state() const { return L; }
    // The converter list this runtime was made with, in lookup order.
    const QList<LuaTypeConverter*>& typeConverters() const { return converters; }

    // What the bridge works out once per method of a class (its meta-object
    // and method index); kept as long as the runtime.
    struct MethodPlan;
    const MethodPlan* methodPlan(const QMetaObject* mo, int methodIndex);
    // The same for reading a property (its meta-object and property index).
    struct PropertyPlan;
    const PropertyPlan* propertyPlan(const QMetaObject* mo, int propertyIndex);

    // Bridge helpers for the type converters.
    // Pushes a Lua object value for `object` (which must not be null): a
    // new userdata sharing ownership, with the metatable of the object's
    // most-derived registered class and an empty field table.
    static void pushObject(lua_State* L, const QSharedPointer<LuaObject>& object);
    // The object of the bridge userdata at `index`; null for anything else
    // (another kind of userdata included) and for a released object.
    static LuaObject* toObject(lua_State* L, int index);
    // True when the value at `index` is a userdata made by the bridge.
    static bool isObject(lua_State* L, int index);

    // Fields, in the order the runtime keeps them.
    lua_State* L = nullptr;    // null when no state was made or after close()
    bool error = false;        // set by a failed callFunction; nothing clears it
    QString lastError;         // the message of the last failed call; empty before any
    QString path;              // script file or base folder
    bool running = false;      // a script has run without error
    bool logsErrors = true;    // see setLogsErrors
    bool pathIsFolder = false;

private:
    bool runChunk(const QByteArray& source, const QByteArray& chunkName);
    // Starts the time budget of one protected call.
    void armBudget();
    static void budgetHook(lua_State* L, lua_Debug* ar);
    void openLibraries(Libraries libraries, const QString& basePath);

    bool readOnly = false;
    bool restricted = false;
    QList<LuaTypeConverter*> converters;
    // Keeps the last object result of callFunction alive (see there).
    QSharedPointer<LuaObject> lastResult;
    // callFunction calls since the last collectGarbageAfterCalls.
    int callsSinceStep = 0;
    qint64 timeLimit = 0; // milliseconds; 0: none
    QElapsedTimer callTimer;
    const std::atomic<bool>* interruptFlag = nullptr;
    // Whether the first converter of the list is the primitives' one.
    bool primitivesFirst() const;
    QHash<QPair<const QMetaObject*, int>, std::shared_ptr<MethodPlan>> methodPlans;
    QHash<QPair<const QMetaObject*, int>, std::shared_ptr<PropertyPlan>> propertyPlans;
};
