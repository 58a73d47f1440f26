// Service 100 and its sub-objects (board directory, goods directory,
// interface factory), boards and groups, service 94 (goods by id), service
// 260 (board constituent history) and service 2015.
#pragma once

#include "host/HostTypes.h"

#include <cstdint>

namespace host {

struct IGoodsInfo;

struct IBoardGroup {
    virtual const char* GetName() = 0;
    // Null at the top of the board tree.
    virtual IBoardGroup* GetParent() = 0;

protected:
    ~IBoardGroup() = default;
};

struct IBoard {
    // Writes a host-owned array of the board's goods; returns the count.
    // The array is given back with ReleaseGoodsList.
    virtual int32_t GetGoodsList(int32_t reserved, IGoodsInfo*** out) = 0;
    virtual void ReleaseGoodsList(IGoodsInfo** list) = 0;
    virtual const char* GetName() = 0;
    virtual IBoardGroup* GetParentGroup() = 0;

protected:
    ~IBoard() = default;
};

struct IBoardDirectory {
    // The board with the given key or path ("内地股市\沪深A股"), or null.
    virtual IBoard* FindBoard(const char* keyOrPath) = 0;

protected:
    ~IBoardDirectory() = default;
};

struct IGoodsDirectory {
    // The goods with the full code ("SHHQ600000"), or null.
    virtual IGoodsInfo* FindGoods(const char* fullCode) = 0;

protected:
    ~IGoodsDirectory() = default;
};

struct IInterfaceFactory {
    // The interface with the identifier, or null.
    virtual void* CreateInterface(const SHostGuid& iid) = 0;

protected:
    ~IInterfaceFactory() = default;
};

// The 84-byte request of ShowGoods: nKind 20, everything else 0.
struct SShowGoodsRequest {
    int32_t nKind;
    uint8_t reserved[80];
};
static_assert(sizeof(SShowGoodsRequest) == 84);

struct IMarketObjects {
    // (2, 107) board directory, (7, 150) goods directory, (23, 193)
    // interface factory; null for anything else.
    virtual void* GetSubObject(int32_t kind, int32_t id) = 0;
    // Opens the goods in the host's chart; non-zero when done.
    virtual int32_t ShowGoods(IGoodsInfo* goods,
                              const SShowGoodsRequest* request) = 0;
    // Lets the user choose a board; null when cancelled or headless.
    virtual IBoard* ChooseBoard(HostWnd owner) = 0;

protected:
    ~IMarketObjects() = default;
};

// Service 94.
struct IGoodsById {
    virtual IGoodsInfo* GetGoods(int32_t id) = 0;

protected:
    ~IGoodsById() = default;
};

// One constituent period of an index board.
struct SBoardHistoryRecord {
    int32_t nFirstDate;
    int32_t nLastDate;
    char szCode[16]; // full goods code, NUL-terminated
};

// Service 260.
struct IBoardHistoryService {
    // The constituent periods of board number boardNo, or null; the array is
    // given back with ReleaseRecords.
    virtual const SBoardHistoryRecord* GetRecords(int32_t boardNo,
                                                  int32_t* count) = 0;
    virtual void ReleaseRecords(const SBoardHistoryRecord* records) = 0;

protected:
    ~IBoardHistoryService() = default;
};

// Service 2015: required by the module, no operation is called.
struct IRequiredService2015 {
protected:
    ~IRequiredService2015() = default;
};

} // namespace host
