// The board tree and its lookups.
#include "terminal/host/BoardDirectory.h"

#include "common/Text.h"
#include "terminal/host/BoardGroup.h"
#include "terminal/host/HostBoard.h"

namespace terminal {

// Builds the board tree once from the market and then answers lookups from it. For each board,
// GroupFor finds or creates the chain of groups above it, and the board receives its innermost
// group and a generated key such as "#1" for the first. Groups and boards are held by unique_ptr,
// so pointers handed out stay valid until the directory is destroyed.
CBoardDirectory::CBoardDirectory(const CMarket& market, CGoodsRegistry& registry)
{
    for (const SBoard& board : market.boards) {
        // Keys are the board's place in the tree; they stay valid as long
        // as the market is loaded.
        std::string key = std::to_string(m_boards.size() + 1);
        key.insert(key.begin(), '#');
        m_boards.push_back(std::make_unique<CHostBoard>(board, GroupFor(board.groupPath),
                                                        registry, std::move(key)));
    }
}

CBoardDirectory::~CBoardDirectory() = default;

CBoardGroup* CBoardDirectory::GroupFor(const std::vector<std::string>& path)
{
    CBoardGroup* parent = nullptr;
    std::string pathGbk;
    for (const std::string& name : path) {
        const std::string nameGbk = common::Utf8ToGbk(name);
        // The map key is the whole path so far, so groups with equal names under different parents
        // stay separate.
        pathGbk += nameGbk + '\\';
        // Creates an empty slot for a new path. Walking from the outermost name inwards means the
        // parent already exists when a group is built.
        auto& group = m_groups[pathGbk];
        if (!group)
            group = std::make_unique<CBoardGroup>(nameGbk, parent);
        parent = group.get();
    }
    // Null for an empty path: such a board has no group.
    return parent;
}

host::IBoard* CBoardDirectory::FindBoard(const char* keyOrPath)
{
    if (keyOrPath == nullptr || *keyOrPath == '\0')
        return nullptr;
    // The key is tried first, so a text matching both a key and a path gives the board with that
    // key.
    if (CHostBoard* board = FindByKey(keyOrPath))
        return board;
    return FindByPath(keyOrPath);
}

CHostBoard* CBoardDirectory::FindByKey(const std::string& key) const
{
    for (const auto& board : m_boards)
        if (board->Key() == key)
            return board.get();
    return nullptr;
}

CHostBoard* CBoardDirectory::FindByPath(const std::string& pathGbk) const
{
    for (const auto& board : m_boards)
        if (board->PathGbk() == pathGbk)
            return board.get();
    return nullptr;
}

} // namespace terminal
