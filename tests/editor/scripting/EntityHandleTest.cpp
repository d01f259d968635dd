// Entity handles and the entity index behind them, and stopping hosts.
#include "ScriptHostFixture.h"

namespace qel::test {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ScriptHostTest, HandlesOfOneEntityAreEqualButDistinctAndPrintTheName)
{
    const std::uint32_t door = Add("Door", "");
    Add("Other", "");
    Start();
    lua_State* L = host.L;
    PushEntityHandle(L, door);
    PushEntityHandle(L, door);
    PushEntityHandle(L, door + 1);
    // A handle is a full userdata whose raw block is exactly one 32-bit id, so the handle carries
    // nothing but the id.
    EXPECT_EQ(lua_rawlen(L, -1), sizeof(std::uint32_t));
    // The handles compare equal through the metatable's equality test but are not raw-equal,
    // because each push makes a new userdata.
    EXPECT_TRUE(lua_compare(L, -3, -2, LUA_OPEQ));
    EXPECT_FALSE(lua_rawequal(L, -3, -2));
    EXPECT_FALSE(lua_compare(L, -3, -1, LUA_OPEQ));
    EXPECT_STREQ(luaL_tolstring(L, -3, nullptr), "Entity(Door)");
    // luaL_tolstring pushed its string; popping it puts the first door handle back at index -3 for
    // the next conversion.
    lua_pop(L, 1);
    host.pendingDestroy.insert(door);  // queued counts as gone
    // The same handle now converts as destroyed, because the name is looked up each time and a
    // queued destroy already hides the entity.
    EXPECT_STREQ(luaL_tolstring(L, -3, nullptr), "Entity(destroyed)");
    // Emptying the stack leaves no handles behind for later steps of the fixture.
    lua_settop(L, 0);
}

TEST_F(ScriptHostTest, CheckEntityRaisesForGoneEntitiesAndNonHandles)
{
    const std::uint32_t door = Add("Door", "");
    Start();
    lua_State* L = host.L;
    // Runs CheckEntity on one pushed value inside lua_pcall, so the error it raises comes back as
    // text instead of unwinding the test; the stack is reset after every case.
    const auto check = [L](auto push) {
        lua_pushcfunction(L, [](lua_State* S) {
            CheckEntity(S, 1);
            return 0;
        });
        push();
        const int status = lua_pcall(L, 1, 0, 0);
        std::string message = status == LUA_OK ? "ok" : lua_tostring(L, -1);
        lua_settop(L, 0);
        return message;
    };
    EXPECT_EQ(check([&] { PushEntityHandle(L, door); }), "ok");
    // An id the world never held gets the same message as a destroyed entity.
    EXPECT_EQ(check([&] { PushEntityHandle(L, 77); }), "this object no longer exists (was it destroyed?)");
    // A value that is no handle fails as a type error; the function is pushed without a name, so
    // it reads as '?'.
    EXPECT_EQ(check([&] { lua_pushinteger(L, 1); }), "bad argument #1 to '?' (QelEntity expected, got number)");
    host.pendingDestroy.insert(door);
    EXPECT_EQ(check([&] { PushEntityHandle(L, door); }), "this object no longer exists (was it destroyed?)");
}

TEST_F(ScriptHostTest, TheEntityIndexFollowsTheWorldAndTheLaterOfTwoSharedIds)
{
    const std::uint32_t a = Add("A", "");
    Add("B", "");
    Start();
    EXPECT_EQ(host.FindEntity(a)->name, "A");
    // Changed behind the host's back: the stale entry is noticed.
    world.RemoveEntity(a);
    EXPECT_EQ(host.FindEntity(a), nullptr);
    std::vector<Entity> twins = world.entities;
    // The copy keeps the first entity's id, so two entities share it; the index must resolve that
    // id to the later one, the renamed twin.
    twins.push_back(twins.front());
    twins.back().name = "B twin";
    world.ReplaceEntities(std::move(twins), world.nextId);
    host.indexDirty = true;  // as a level start or a spawn leaves it
    EXPECT_EQ(host.FindEntity(world.entities.front().id)->name, "B twin");
    // An id no entity has finds nothing.
    EXPECT_EQ(host.FindEntity(0xFFFFFFFFu), nullptr);
}

TEST_F(ScriptHostTest, StoppingIsSafeTwiceAndLeavesAnotherHostRunning)
{
    ScriptRuntime never;
    // Stopping a runtime that was never started must do nothing.
    never.Stop();
    Start();
    ScriptRuntime other;
    other.Stop();
    other.Stop();
    // Stopping other runtimes leaves the global pointer on the started host.
    EXPECT_EQ(g_Rt, &host);
    host.Stop();
    host.Stop();
    EXPECT_EQ(g_Rt, nullptr);
    EXPECT_EQ(host.L, nullptr);
    // Stop clears the global pointer, the Lua state and the world pointer, and a second Stop finds
    // nothing left to clear.
    EXPECT_EQ(host.world, nullptr);
    // A fresh state per start: nothing a script stored survives.
    Add("P", Script("Probe.lua", "return { Start = function() print(Kept) Kept = 1 end }"));
    Start();
    host.Stop();
    Start();
    // Each start prints Kept before setting it; two "nil" lines show the second state began
    // without the first one's global.
    EXPECT_EQ(Console(), (Lines{"nil", "nil"}));
}

} // namespace
} // namespace qel::test
