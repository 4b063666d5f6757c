// Reference counting, the autorelease pool, object identity and the containers.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Containers.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Counts constructions minus destructions, so a test can tell a deleted object from one that is
// merely released. Each test has to bring the count back to zero, because the counter is shared by
// all of them.
struct Counted : engine::Object {
    static int alive;
    Counted() { ++alive; }
    ~Counted() override { --alive; }
    bool init() { return true; }
};
int Counted::alive = 0;

// A new object starts with one reference, owned by its creator, so a single retain makes two and
// the second release deletes.
TEST(Object, ReleaseOfTheLastReferenceDeletes)
{
    auto* object = new Counted();
    object->retain();
    EXPECT_EQ(object->retainCount(), 2u);
    object->release();
    EXPECT_EQ(Counted::alive, 1);
    object->release();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Object, IdsAreUniqueAndLuaIdStartsAtZero)
{
    Counted a, b;
    EXPECT_NE(a.objectId(), 0u);
    EXPECT_NE(a.objectId(), b.objectId());
    EXPECT_EQ(a.luaId(), 0);
}

TEST(RefPtr, HoldsOneReferenceWhateverItIsAssigned)
{
    auto* a = new Counted();
    auto* b = new Counted();
    {
        engine::RefPtr<Counted> p(a);
        EXPECT_EQ(a->retainCount(), 2u);
        // Assigning the pointer already held must leave the count at 2: one reference for the
        // test, one for the holder.
        p = p.get(); // to itself
        EXPECT_EQ(a->retainCount(), 2u);
        p = b;
        EXPECT_EQ(a->retainCount(), 1u);
        EXPECT_EQ(b->retainCount(), 2u);
        engine::RefPtr<Counted> copy = p;
        // The copy raised the count of b to 3; the move hands that reference over without changing
        // it and leaves the source null.
        engine::RefPtr<Counted> moved = std::move(copy);
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(b->retainCount(), 3u);
        // Both holders have b at this point, so one of the two references is surplus and the count
        // drops from 3 to 2.
        moved = std::move(p); // a move onto an object holder gives one reference back
        EXPECT_EQ(b->retainCount(), 2u);
    }
    EXPECT_EQ(b->retainCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(Counted::alive, 0);

    {
        // Adopting takes over the creator's reference instead of adding one, so the count stays 1
        // and the end of the scope deletes the object.
        auto adopted = engine::RefPtr<Counted>::adopt(new Counted());
        EXPECT_EQ(adopted->retainCount(), 1u);
    }
    EXPECT_EQ(Counted::alive, 0);

    engine::AutoreleasePool pool;
    // The holder's reference passes to the pool, so the count is still 1 and no release is due
    // from the test.
    Counted* handed = engine::RefPtr<Counted>::adopt(new Counted()).autorelease();
    EXPECT_EQ(Counted::alive, 1); // alive until the pool drains
    EXPECT_EQ(handed->retainCount(), 1u);
    pool.drain();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(RetainedMap, KeepsOneReferencePerEntry)
{
    auto* a = new Counted();
    auto* b = new Counted();
    {
        engine::RetainedMap<Counted> map;
        map.insert("a", a);
        map.insert("b", b);
        map.insert("a", a); // again: still one reference
        EXPECT_EQ(a->retainCount(), 2u);
        // Now a sits under two keys and holds one reference for each, besides the test's own.
        map.insert("b", a); // replaced: b is given back
        EXPECT_EQ(b->retainCount(), 1u);
        EXPECT_EQ(map.find("b"), a);
        EXPECT_EQ(map.find("none"), nullptr);
        map.insert("c", b);
        // Removes "a" and "b", which both hold a, so its count falls from 3 to 1; "c" with b
        // stays.
        EXPECT_EQ(map.eraseIf([](const std::string& key, Counted*) { return key != "c"; }), 2u);
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(a->retainCount(), 1u);
        EXPECT_TRUE(map.erase("c"));
        EXPECT_FALSE(map.erase("c"));
        EXPECT_EQ(b->retainCount(), 1u);
        // Leaves one entry in place so that the map's destructor has a reference to give back.
        map.insert("a", a);
    }
    EXPECT_EQ(a->retainCount(), 1u); // the map's reference went with it
    a->release();
    b->release();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(AutoreleasePool, DrainReleasesOnceEachInOrder)
{
    engine::AutoreleasePool pool;
    auto* kept = engine::createAutoreleased<Counted>();
    // This second reference outlives the drain; the other object has only the pool's reference and
    // is deleted by it.
    kept->retain();
    engine::createAutoreleased<Counted>();
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_TRUE(pool.contains(kept));
    pool.drain();
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_EQ(kept->retainCount(), 1u);
    kept->release();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(AutoreleasePool, NestedPoolsTakeTheirOwnObjects)
{
    auto& frame = engine::AutoreleasePool::framePool();
    // The frame pool may already hold objects from elsewhere, so its size is compared with this
    // value and not with zero.
    size_t before = frame.size();
    {
        engine::AutoreleasePool inner;
        engine::createAutoreleased<Counted>();
        EXPECT_EQ(&engine::AutoreleasePool::current(), &inner);
        EXPECT_EQ(frame.size(), before);
    }
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(&engine::AutoreleasePool::current(), &frame);
}

// Once the test gives up its own references, the array is the sole owner, so each removal shows at
// once as a deletion. The pointers must not be followed after that.
TEST(Containers, ArrayRetainsWhatItHolds)
{
    engine::AutoreleasePool pool;
    engine::Array* array = engine::Array::create();
    auto* a = new Counted();
    auto* b = new Counted();
    array->addObject(a);
    // Inserting at 0 moves a to index 1; index 2 is then one past the end and gives null.
    array->insertObject(b, 0);
    a->release();
    b->release();
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(array->objectAtIndex(0), b);
    EXPECT_EQ(array->objectAtIndex(2), nullptr);
    EXPECT_EQ(array->indexOfObject(a), 1u);
    array->removeObject(b);
    EXPECT_EQ(Counted::alive, 1);
    array->removeAllObjects();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Containers, DictionaryReplacesAndReleases)
{
    engine::AutoreleasePool pool;
    engine::Dictionary* dict = engine::Dictionary::create();
    dict->setObject(engine::String::create("1"), "one");
    // The same key again replaces the value, so the count stays 1.
    dict->setObject(engine::String::create("uno"), "one");
    EXPECT_EQ(dict->count(), 1u);
    EXPECT_STREQ(dict->valueForKey("one")->getCString(), "uno");
    EXPECT_EQ(dict->valueForKey("two"), nullptr);
    dict->setObject(engine::String::create("2"), "two");
    engine::Array* keys = dict->allKeys();
    // Asserted, not merely expected, because the next line reads the second key.
    ASSERT_EQ(keys->count(), 2u);
    EXPECT_STREQ(static_cast<engine::String*>(keys->objectAtIndex(1))->getCString(), "two");
}

TEST(Containers, StringValues)
{
    engine::String s("42.5");
    EXPECT_EQ(s.intValue(), 42);
    EXPECT_FLOAT_EQ(s.floatValue(), 42.5f);
    EXPECT_TRUE(s.boolValue());
    EXPECT_FALSE(engine::String("0").boolValue());
    EXPECT_TRUE(engine::String("yes").boolValue());
}

TEST(Geometry, RectsAndTransforms)
{
    engine::Rect r(0, 0, 10, 20);
    // The far corner belongs to the rectangle: its edges are inclusive.
    EXPECT_TRUE(r.containsPoint({10, 20}));
    EXPECT_FALSE(r.containsPoint({10.5f, 5}));
    EXPECT_TRUE(r.intersectsRect(engine::Rect(5, 5, 30, 30)));
    EXPECT_FALSE(r.intersectsRect(engine::Rect(11, 0, 1, 1)));

    // The call added last applies to the point first: (1, 1) is scaled to (2, 2) and then moved to
    // (7, 2). The other order would give (12, 2).
    auto t = engine::AffineTransform::identity().translate(5, 0).scale(2, 2);
    engine::Point p = t.apply(engine::Point(1, 1));
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 2);
    engine::Point back = t.invert().apply(p);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    // concat: the first transform applies first
    auto rotate = engine::AffineTransform::identity().rotate(3.14159265f / 2);
    // The origin moves to (1, 0) and the quarter turn carries it to (0, 1); turning first would
    // leave it at (1, 0).
    engine::Point q = engine::AffineTransform::identity().translate(1, 0).concat(rotate).apply(engine::Point(0, 0));
    EXPECT_NEAR(q.x, 0, 1e-5);
    EXPECT_NEAR(q.y, 1, 1e-5);
}

// Reference counts belong to the game thread: a retain, release or autorelease from another thread
// stops the process where it happens. The check is an assertion, compiled only without NDEBUG.
TEST(ObjectDeathTest, AReferenceCountTouchedOffTheGameThreadStops)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the game-thread check of reference counts is compiled only without NDEBUG (a Debug build)";
#else
    // This style runs the test binary again for each death check instead of continuing in a bare
    // fork, which suits a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Touch {
        const char* name;
        void (*touch)(engine::Object*);
    };
    // Lambdas without captures convert to plain function pointers, so one loop can cover all three
    // calls.
    const Touch touches[] = {
        {"retain", [](engine::Object* o) { o->retain(); }},
        {"release", [](engine::Object* o) { o->release(); }},
        {"autorelease", [](engine::Object* o) { o->autorelease(); }},
    };
    for (const Touch& t : touches) {
        // The statement runs in the child process, so the object made there never counts in this
        // process. The child marks its own thread first, then the worker makes the forbidden call;
        // the pattern is matched against the child's stderr.
        EXPECT_DEATH(
            {
                engine::markGameThread();
                auto* object = new Counted();
                std::thread worker([&] { t.touch(object); });
                worker.join();
            },
            "belong.* to the game thread")
            << t.name;
    }
    // On the game thread the same calls pass.
    engine::markGameThread();
    // The count goes 1, 2, 1, 0, so the last release also deletes the object.
    auto* object = new Counted();
    object->retain();
    object->release();
    object->release();
#endif
}

} // namespace
