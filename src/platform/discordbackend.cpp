#include "platform/discordbackend.h"

namespace {

class UnavailableDiscordBackend final : public DiscordBackend
{
public:
    int create(qint64) override { return NotInstalled; }
    void updateActivity(const DiscordActivity&, ResultCallback done) override
    {
        if (done)
            done(NotInstalled);
    }
    void runCallbacks() override {}
};

} // namespace

std::unique_ptr<DiscordBackend> createDefaultDiscordBackend()
{
    return std::make_unique<UnavailableDiscordBackend>();
}
