// CBrowser: headless Chromium over a page, for tests of the HTML reports:
// the DOM it printed, or a screenshot. A folder of its own per instance.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>

namespace fs = std::filesystem;

// Runs the browser on a page; the text it printed (the DOM, or nothing).
class CBrowser {
public:
    static std::string Program()
    {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
            if (std::system(probe.c_str()) == 0)
                return name;
        }
        return {};
    }

    // A folder of its own (profile, output): other runs of this test, in
    // other build folders, may use the browser at the same time.
    CBrowser()
    {
        std::string templ = (fs::temp_directory_path() / "veltrum-browserXXXXXX").string();
        if (mkdtemp(templ.data()))
            m_work = templ;
    }
    ~CBrowser()
    {
        std::error_code ec;
        if (!m_work.empty())
            fs::remove_all(m_work, ec);
    }
    CBrowser(const CBrowser&) = delete;
    CBrowser& operator=(const CBrowser&) = delete;

    // flags: what the browser is to do with the page (dump its DOM, shoot it).
    bool Run(const fs::path& page, const std::string& flags, std::string& out)
    {
        const fs::path profile = m_work / "profile";
        const fs::path log = m_work / "browser.log";
        const std::string command =
            "timeout 90 " + Program() +
            " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions"
            " --hide-scrollbars --force-device-scale-factor=1 --user-data-dir='" + profile.string() +
            "' --virtual-time-budget=10000 " + flags + " 'file://" + page.string() + "' >'" +
            log.string() + "' 2>'" + (m_work / "browser.err").string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        out = text.str();
        return status == 0;
    }

private:
    fs::path m_work;
};

// The checks, run in the page once it has settled: every script error, and
// for each chart container whether the library reported it drawn, how many
// marks its drawing holds and whether each of its series has data.
constexpr const char* kErrorTrap =
    "<script>window.__errors=[];window.addEventListener('error',function(e){"
    "window.__errors.push(String(e.message||e.type));});"
    "window.addEventListener('unhandledrejection',function(e){window.__errors.push('rejection: '+e.reason);});"
    "</script>";
constexpr const char* kChecker = R"JS(<script>
setTimeout(function () {
  var out = { errors: window.__errors, charts: {} };
  document.querySelectorAll('.chart').forEach(function (el) {
    var chart = echarts.getInstanceByDom(el);
    var svg = el.querySelector('svg');
    var series = chart ? chart.getOption().series : [];
    out.charts[el.id] = {
      rendered: el.getAttribute('data-rendered') === '1',
      marks: svg ? svg.querySelectorAll('path,rect,text').length : 0,
      width: el.clientWidth,
      series: series.length,
      filled: series.filter(function (s) { return s.data && s.data.length > 0; }).length
    };
  });
  var pre = document.createElement('pre');
  pre.id = 'report-check';
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
}, 2000);
</script>)JS";
