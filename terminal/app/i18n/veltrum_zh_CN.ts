<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The command line's own texts in Chinese: the summary of a back-test, the
     help and the errors. A source is one line of output as the program
     prints it; %1, %2, ... stand for text the program fills in (a path, a
     number), and a run of two or more spaces for any run of spaces. -->
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>veltrum-terminal</name>
    <message><source>index file:            %1</source><translation>指数文件：      %1</translation></message>
    <message><source>holdings report:       %1</source><translation>持仓报告：      %1</translation></message>
    <message><source>funds report:          %1</source><translation>资金状况报告：  %1</translation></message>
    <message><source>json report:           %1</source><translation>JSON 报告：     %1</translation></message>
    <message><source>html report:           %1</source><translation>网页报告：      %1</translation></message>
    <message><source>days simulated:        %1 (%2 .. %3)</source><translation>模拟天数：      %1（%2 至 %3）</translation></message>
    <message><source>days simulated:        0</source><translation>模拟天数：      0</translation></message>
    <message><source>final index value:     %1</source><translation>最终指数：      %1</translation></message>
    <message><source>total return:          %1</source><translation>总收益率：      %1</translation></message>
    <message><source>annualised return:     %1</source><translation>年化收益率：    %1</translation></message>
    <message><source>annualised volatility: %1</source><translation>年化波动率：    %1</translation></message>
    <message><source>max drawdown:          %1 (%2 .. %3)</source><translation>最大回撤：      %1（%2 至 %3）</translation></message>
    <message><source>max drawdown:          %1</source><translation>最大回撤：      %1</translation></message>
    <message><source>fees paid:             %1 yuan</source><translation>手续费：        %1 元</translation></message>
    <message><source>benchmark:             %1 %2 %3, excess return %4, beta %5, alpha %6</source><translation>业绩比较基准：  %1 %2 %3，超额收益 %4，贝塔 %5，阿尔法 %6</translation></message>
    <message><source>sharpe ratio:          %1 (sortino %2, calmar %3, risk-free rate %4)</source><translation>夏普比率：      %1（索提诺 %2，卡玛 %3，无风险利率 %4）</translation></message>
    <message><source>drawdown recovery:     recovered %1, longest fall %2 days</source><translation>回撤修复：      %1 修复，最长下跌 %2 天</translation></message>
    <message><source>drawdown recovery:     not recovered, longest fall %1 days</source><translation>回撤修复：      尚未修复，最长下跌 %1 天</translation></message>
    <message><source>drawdown recovery:     no fall, longest fall %1 days</source><translation>回撤修复：      没有下跌，最长下跌 %1 天</translation></message>
    <message><source>equity share:          %1 on average (%2 .. %3)</source><translation>权益占比：      平均 %1（%2 至 %3）</translation></message>
    <message><source>turnover:              %1 a year, fees %2 of the capital (estimated)</source><translation>换手率：        每年 %1，手续费占资金 %2（估算）</translation></message>
    <message><source>turnover:              %1 a year, fees %2 of the capital</source><translation>换手率：        每年 %1，手续费占资金 %2</translation></message>
    <message><source>first day:             the market's first trading day has no close before it; nothing is bought before the next switch day</source><translation>起始日：        行情的第一个交易日之前没有收盘价，下一个换股日之前不会买进股票</translation></message>
    <message><source>selection:             no stock passed the selection conditions on any day; the index holds no equity</source><translation>选股：          没有一天有股票通过选股条件，指数中没有权益持仓</translation></message>

    <message><source>usage: veltrum-terminal [--home DIR] [--dpi N] [--plugin PATH] [--headless]</source><translation>用法：veltrum-terminal [--home DIR] [--dpi N] [--plugin PATH] [--headless]</translation></message>
    <message><source>  --home DIR     home folder (default %1)</source><translation>  --home DIR     家目录（默认 %1）</translation></message>
    <message><source>  --dpi N        screen DPI the module is told (default: the screen's)</source><translation>  --dpi N        告诉模块的屏幕 DPI（默认：屏幕自己的）</translation></message>
    <message><source>  --plugin PATH  the module to load (default %1)</source><translation>  --plugin PATH  要加载的模块（默认 %1）</translation></message>
    <message><source>  --headless     no windows: message boxes go to stderr</source><translation>  --headless     不开窗口：提示框的内容写到标准错误</translation></message>
    <message><source>  --market FILE  market store to open (default: the home folder's sample market)</source><translation>  --market FILE  要打开的行情库（默认：家目录里的样本行情）</translation></message>
    <message><source>  --version      print the program's version and stop</source><translation>  --version      打印程序的版本后退出</translation></message>
    <message><source>commands:</source><translation>命令：</translation></message>
    <message><source>  info                     load the module and list what it added</source><translation>  info                     加载模块，列出它添加的内容和行情概况</translation></message>
    <message><source>  run [--action N] [TEXT]  run the module's command item TEXT (default: the first)</source><translation>  run [--action N] [TEXT]  运行模块的命令项 TEXT（默认：第一个）</translation></message>
    <message><source>  generate %1  write a sample market</source><translation>  generate %1  生成样本行情</translation></message>
    <message><source>  import %1  import a market from a folder of CSV files</source><translation>  import %1  从一个 CSV 文件夹导入行情</translation></message>
    <message><source>  fixincome %1  the optimal fixed-income ladder for a liquidity need</source><translation>  fixincome %1  按用钱需求求固收梯级的最优配置</translation></message>
    <message><source>  forecast %1  simulated futures of a back-test</source><translation>  forecast %1  模拟一次回测未来的可能走势</translation></message>
    <message><source>  backtest %1  run a back-test without a window</source><translation>  backtest %1  不开窗口运行一次回测</translation></message>
    <message><source>  replay %1  replay a broker's trade statement</source><translation>  replay %1  用券商的交割单重放账户</translation></message>
    <message><source>  sweep %1  many back-tests from a grid</source><translation>  sweep %1  按参数网格批量回测</translation></message>
    <message><source>  chart %1  day K-line chart to PNG</source><translation>  chart %1  把日 K 线图画成 PNG</translation></message>
    <message><source>  window [CODE]            open the terminal's window (the default without --headless)</source><translation>  window [CODE]            打开终端窗口（不加 --headless 时的默认命令）</translation></message>
    <message><source>usage: veltrum-terminal %1</source><translation>用法：veltrum-terminal %1</translation></message>
    <message><source>  Runs the back-test the settings file describes (JSON, see examples/README.md)</source><translation>  按设置文件（JSON，见 examples/README.md）运行回测，</translation></message>
    <message><source>  and prints where its index file and reports are, and a summary.</source><translation>  打印指数文件和报告的位置，以及结果摘要。</translation></message>
    <message><source>  --wait            when another back-test runs on this home, wait for it to</source><translation>  --wait            这个家目录上已有回测在运行时，等它结束，</translation></message>
    <message><source>                    end instead of refusing (one runs on a home at a time)</source><translation>                    而不是拒绝（一个家目录同时只运行一个回测）</translation></message>
    <message><source>  --json FILE       write every figure of the run (docs/run-report.md)</source><translation>  --json FILE       写出这次回测的全部数字（docs/run-report.md）</translation></message>
    <message><source>  --html FILE       write the run's report page with its charts</source><translation>  --html FILE       写出带图表的网页报告</translation></message>
    <message><source>  --benchmark CODE  compare with this goods (default: the varying benchmark's</source><translation>  --benchmark CODE  和这个品种比较（默认：变动基准的目标指数，</translation></message>
    <message><source>                    target index, else SHHQ000001)</source><translation>                    否则 SHHQ000001）</translation></message>
    <message><source>  --risk-free PCT   annual risk-free rate in percent (default: the run's</source><translation>  --risk-free PCT   年化无风险利率，百分数（默认：这次回测的</translation></message>
    <message><source>                    fixed-income rate)</source><translation>                    年化固收利率）</translation></message>

    <message><source>module: %1</source><translation>模块：%1</translation></message>
    <message><source>market: %1 (%2 goods, %3 boards)</source><translation>行情：%1（%2 个品种，%3 个板块）</translation></message>
    <message><source>trading days (SHHQ000001): %1, %2 .. %3</source><translation>交易日（上证指数 SHHQ000001）：%1 天，%2 至 %3</translation></message>
    <message><source>trading days (SHHQ000001): none; back-tests need this index's bars</source><translation>交易日（上证指数 SHHQ000001）：没有；回测需要这只指数的日线</translation></message>
    <message><source>corporate actions: %1 on %2 stocks</source><translation>除权除息：%2 只股票共 %1 条</translation></message>
    <message><source>notifications sent:%1</source><translation>已发送的通知：%1</translation></message>
    <message><source>command item (site %1): %2</source><translation>命令项（位置 %1）：%2</translation></message>
    <message><source>custom index AIDX900001: %1 days</source><translation>自定义指数 AIDX900001：%1 天</translation></message>
    <message><source>may close: yes</source><translation>可以关闭：是</translation></message>
    <message><source>may close: no</source><translation>可以关闭：否</translation></message>

    <message><source>unknown command %1</source><translation>没有命令 %1</translation></message>
    <message><source>unknown option %1</source><translation>没有选项 %1</translation></message>
    <message><source>%1 needs a value</source><translation>%1 后面要跟一个值</translation></message>
    <message><source>missing value for %1</source><translation>%1 后面要跟一个值</translation></message>
    <message><source>unexpected argument %1</source><translation>多余的参数 %1</translation></message>
    <message><source>--settings FILE is required</source><translation>需要 --settings FILE（设置文件）</translation></message>
    <message><source>settings file %1: cannot open %2: No such file or directory</source><translation>设置文件 %1：无法打开 %2：文件不存在</translation></message>
    <message><source>settings file %1: %2</source><translation>设置文件 %1：%2</translation></message>
    <message><source>unknown benchmark %1</source><translation>没有比较基准 %1</translation></message>
    <message><source>the start date %1 is not before the market's last trading day %2, so there is no day to simulate; choose an earlier start date (nothing was written)</source><translation>起始日期 %1 不早于行情的最后一个交易日 %2，没有可以模拟的交易日；请选择更早的起始日期（什么都没有写）</translation></message>
    <message><source>another back-test is running on this home (its lock is %1); nothing was run. Wait for it to end, or use --wait</source><translation>这个家目录上已有回测在运行（锁文件 %1）；这次没有运行。请等它结束，或加 --wait</translation></message>
    <message><source>cancelled while waiting; nothing was run</source><translation>等待时被取消；没有运行</translation></message>
    <message><source>cannot read the run's outputs back: %1</source><translation>读不回这次回测的输出：%1</translation></message>
    <message><source>the home folder %1 does not exist (make a market there with: veltrum-terminal --home %2 generate)</source><translation>家目录 %1 不存在（先在那里生成一份行情：veltrum-terminal --home %2 generate）</translation></message>
    <message><source>no graphical display (DISPLAY is not set); use --headless commands, or set QT_QPA_PLATFORM=offscreen to run the window invisibly</source><translation>没有图形显示（没有设置 DISPLAY）；请用 --headless 命令，或设置 QT_QPA_PLATFORM=offscreen 在后台运行窗口</translation></message>
    <message><source>no day series for the benchmark %1; figures against it are left out</source><translation>比较基准 %1 没有日线；和它比较的数字略去</translation></message>
</context>
</TS>
