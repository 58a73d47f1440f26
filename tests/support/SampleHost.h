// A terminal host over a small generated sample market (from 2015-01-05 to
// the given day), with the module loaded when asked: the market the command
// and runner suites share, made once per suite.
#pragma once

#include "terminal/generate/SampleGenerator.h"
#include "terminal/host/TerminalHost.h"
#include "tests/support/CommandStreams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace support {

inline std::unique_ptr<terminal::CTerminalHost> SampleHost(const std::string& home, int stocks, int32_t to,
                                                           bool loadModule = true)
{
    terminal::SGenerateOptions options;
    options.stocks = stocks;
    options.from = 20150105;
    options.to = to;
    std::string error;
    auto market = terminal::CSampleGenerator::Generate(options, error);
    EXPECT_TRUE(market) << error;
    if (!market)
        return nullptr;
    terminal::STerminalOptions hostOptions;
    hostOptions.homeDir = home;
    auto host = terminal::CTerminalHost::Create(std::move(market), hostOptions);
    if (loadModule) {
        EXPECT_TRUE(host->LoadModule(BuiltModulePath()).ok());
    }
    return host;
}

} // namespace support
