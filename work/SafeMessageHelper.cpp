// The message relay: posting, draining and the teardown delivery.
#include "work/SafeMessageHelper.h"

CSafeMessageHelper::CSafeMessageHelper(int32_t /*blockSize*/) {}

CSafeMessageHelper::~CSafeMessageHelper()
{
    for (const SXMessageItem& item : TakeAll())
        if (m_pReceiver)
            m_pReceiver->OnSafeMessage(1, item.nId, item.nData, item.nValue);
}

void CSafeMessageHelper::SetReceiver(ISafeMessageEvent* receiver)
{
    m_pReceiver = receiver;
}

int32_t CSafeMessageHelper::Post(int32_t id, int32_t data, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_list.push_back(SXMessageItem{id, value, data});
    return 1;
}

void CSafeMessageHelper::Dispatch()
{
    for (const SXMessageItem& item : TakeAll())
        if (m_pReceiver)
            m_pReceiver->OnSafeMessage(0, item.nId, item.nData, item.nValue);
}

std::deque<SXMessageItem> CSafeMessageHelper::TakeAll()
{
    std::deque<SXMessageItem> taken;
    std::lock_guard<std::mutex> lock(m_cs);
    taken.swap(m_list);
    return taken;
}
