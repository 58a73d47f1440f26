// Corporate actions (除权除息) on the holdings of a run in the A-share mode:
// bonus (送股) and capitalisation (转增) shares credited on the ex-date, cash
// dividends on the pay date less the dividend tax of each share's holding
// period, rights issues (配股) subscribed when the settings say so and the
// free cash pays for them; and the ex-rights reference price, the previous
// close an ex-date's price limits are taken from.
//
// Holders are the shares held at the close of the trading day before the
// ex-date (the record date). The shares of each stock are kept as lots by
// the day they entered the books; a sale takes the oldest lots first, as
// brokers reckon the holding period for the dividend tax (先进先出).
#pragma once

#include "engine/FillLog.h"
#include "engine/HoldItem.h"
#include "engine/Rulebook.h"
#include "host/ICorporateActions.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

namespace engine {

// The ex-rights reference price (除权除息参考价) of the first trading day on
// or after the ex-date, from the close of the trading day before it:
//   (prevClose - cash + rightsPrice x rights) / (1 + bonus + transfer + rights)
// the formula of the Shanghai and Shenzhen exchanges' trading rules (前收盘价
// less the cash dividend, plus the rights price times the change in shares,
// over one plus that change), e.g.
// https://eyuantuan.com/qa/2704.html, http://stock.t8p.cn/articles/7126394412553342976.html.
// Not rounded.
double ExRightsReferencePrice(const host::SCorporateActionItem& action, double prevClose);

// The previous close the price limits of day are taken from, given the
// close of the stock's bar before it (on prevBarDate): that close when no
// action has its ex-date in (prevBarDate, day]; otherwise the reference
// price of each such action in turn, each rounded to the fen as the
// exchange publishes it (an ex-date's quote shows it as the previous close).
// A reference price that is not positive (inconsistent data) leaves the
// close before it.
double ReferencePrevClose(std::span<const host::SCorporateActionItem> actions, int32_t prevBarDate,
                          int32_t day, double prevClose);

// Fill-log notes of the events.
inline constexpr const char* kNoteRightsTaken = "配股缴款";
inline constexpr const char* kNoteRightsDeclined = "未认购配股";
inline constexpr const char* kNoteRightsNoCash = "资金不足，配股未全部认购";

class CHoldingActions {
public:
    using Actions = std::span<const host::SCorporateActionItem>;
    // The stock's actions in rising ex-date order (none: empty).
    using ActionsOf = std::function<Actions(host::IGoodsInfo*)>;

    // A run's start: no lots, nothing owed.
    void Reset(bool takeUpRights);

    // Called at the start of every simulated day, before the day's trades,
    // with the holdings as settled at the previous simulated day's close and
    // the free cash. The changes in shares since then are booked as lots of
    // that day (sales from the oldest lots); then, from the run's second day
    // on (nothing is held before its first), every action whose ex-date
    // falls after the previous simulated day and on or before day is applied
    // to the shares held (new shares into the holdings; cash dividends owed
    // until their pay date), and the dividends due by day are paid into
    // cash. Each event is appended to fills with the cash after it.
    void StartDay(int32_t day, std::vector<SHoldItem>& holdings, double& cash,
                  std::vector<SFill>& fills, const ActionsOf& actionsOf);

    // The shares of goods by the day they entered the books, oldest first.
    struct SLot {
        int32_t date = 0;
        int64_t shares = 0;
    };
    const std::deque<SLot>* LotsOf(host::IGoodsInfo* goods) const;

private:
    // A cash dividend owed to the shares held on its record date.
    struct SOwed {
        host::IGoodsInfo* goods = nullptr;
        int32_t payDate = 0;
        double cashPerShare = 0;
        std::vector<SLot> lots; // the entitled shares by their dates
    };

    // The holdings' changes in shares since the last call, as lots dated booked.
    void BookChanges(int32_t booked, const std::vector<SHoldItem>& holdings);
    // One action on the shares of goods held in holdings (held: their sum).
    void Apply(int32_t day, const host::SCorporateActionItem& action, host::IGoodsInfo* goods,
               std::vector<SHoldItem>& holdings, double& cash, std::vector<SFill>& fills);
    void PayOwed(int32_t day, double& cash, std::vector<SFill>& fills);
    // New shares added to goods' holdings (the first holding of it) and lots.
    void AddShares(host::IGoodsInfo* goods, int64_t shares, std::vector<SHoldItem>& holdings);

    bool m_takeUpRights = false;
    int32_t m_lastDay = 0; // the previous simulated day, 0 before the first
    std::unordered_map<host::IGoodsInfo*, std::deque<SLot>> m_lots;
    std::vector<SOwed> m_owed; // in the order they were declared
};

} // namespace engine
