<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppShell</name>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>当前已是最新版本</source>
        <translation>You have the latest version.</translation>
    </message>
    <message>
        <source>当前版本：v%1</source>
        <translation>Current version: v%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>设置失败</source>
        <translation>Could not be set: another program may hold the combination.</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CMainDlg</name>
    <message>
        <source>选择输出目录</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>麦克风输入电平</source>
        <translation>Microphone level</translation>
    </message>
    <message>
        <source>系统声音输入电平</source>
        <translation>System sound level</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>版本：v%1</source>
        <translation>Version: v%1</translation>
    </message>
    <message>
        <source>麦克风已静音或无声音</source>
        <translation>The microphone is muted or silent</translation>
    </message>
    <message>
        <source>系统声音无声音</source>
        <translation>No system sound</translation>
    </message>
</context>
<context>
    <name>CallPictureBar</name>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>系统声音</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>%1（双击可重命名）</source>
        <translation>%1 (double-click to rename)</translation>
    </message>
</context>
<context>
    <name>CallWatch</name>
    <message>
        <source>%1 正在通话，是否录音？</source>
        <translation>%1 is in a call. Record it?</translation>
    </message>
    <message>
        <source>开始录音</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>%1 正在通话，已开始录音</source>
        <translation>%1 is in a call. Recording has started</translation>
    </message>
    <message>
        <source>通话结束后录音会自动停止。</source>
        <translation>The recording stops by itself when the call ends.</translation>
    </message>
    <message>
        <source>停止录音</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>%1 通话已结束，录音已保存</source>
        <translation>The call in %1 has ended. The recording is saved</translation>
    </message>
</context>
<context>
    <name>CaptureAppsPanel</name>
    <message>
        <source>系统声音来源：</source>
        <translation>System sound source:</translation>
    </message>
    <message>
        <source>全部系统声音</source>
        <translation>All system sound</translation>
    </message>
    <message>
        <source>仅录制选中的应用程序：</source>
        <translation>Only the chosen applications:</translation>
    </message>
    <message>
        <source>正在播放或播放过声音的应用程序</source>
        <translation>Applications that play or have played sound</translation>
    </message>
    <message>
        <source>进程：%1</source>
        <translation>Process: %1</translation>
    </message>
    <message>
        <source>（多个程序共用，无法分开录制）</source>
        <translation> (shared by several programs, recorded together)</translation>
    </message>
    <message>
        <source>使用 %1 的程序都会一起录制</source>
        <translation>All programs that use %1 are recorded together</translation>
    </message>
    <message>
        <source>未在播放</source>
        <translation>Not playing</translation>
    </message>
</context>
<context>
    <name>DesktopNotices</name>
    <message>
        <source>热键设置失败</source>
        <translation>Hotkey not set</translation>
    </message>
    <message>
        <source> 已被其他程序占用，请在“更多设置”中更换。</source>
        <translation> is held by another program; choose another in “More settings”.</translation>
    </message>
    <message>
        <source>定时录制已开始</source>
        <translation>Scheduled recording started</translation>
    </message>
    <message>
        <source>计划任务正在录制。</source>
        <translation>A scheduled task is recording.</translation>
    </message>
    <message>
        <source>定时录制已完成</source>
        <translation>Scheduled recording finished</translation>
    </message>
    <message>
        <source>录音文件已保存。</source>
        <translation>The recording was saved.</translation>
    </message>
    <message>
        <source>定时录制未能开始</source>
        <translation>Scheduled recording could not start</translation>
    </message>
    <message>
        <source>任务开始时正在录制或播放，或录制无法启动。</source>
        <translation>A recording or playback was running when the task was due, or recording could not start.</translation>
    </message>
    <message>
        <source>磁盘空间不足，录制结束！</source>
        <translation>Disk full, the recording ended!</translation>
    </message>
    <message>
        <source>录制已停止</source>
        <translation>Recording stopped</translation>
    </message>
    <message>
        <source>录音文件无法写入。</source>
        <translation>The recording file could not be written.</translation>
    </message>
    <message>
        <source>麦克风已静音或无声音</source>
        <translation>The microphone is muted or silent</translation>
    </message>
    <message>
        <source>系统声音无声音</source>
        <translation>No system sound</translation>
    </message>
    <message>
        <source>录音仍在进行，请检查声音设备。</source>
        <translation>Still recording. Please check your sound devices.</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>岚音语音聊天录音软件</source>
        <translation>Sonaverk Voice Chat Recorder</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation>Open the main window</translation>
    </message>
</context>
<context>
    <name>DialogPrompts</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>前往导出文件位置</source>
        <translation>Show in folder</translation>
    </message>
</context>
<context>
    <name>DlgAbout</name>
    <message>
        <source>关于岚音语音聊天录音软件</source>
        <translation>About Sonaverk Voice Chat Recorder</translation>
    </message>
    <message>
        <source>版本信息：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>4.3.3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>官方网址：</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>在线客服：</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>点击连接客服</source>
        <translation>Contact support</translation>
    </message>
    <message>
        <source>一款录制语音聊天与电脑声音的桌面录音软件。</source>
        <translation>A desktop recorder for voice chats and the sound your computer plays.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DlgClose</name>
    <message>
        <source>退出提醒</source>
        <translation>Close Sonaverk</translation>
    </message>
    <message>
        <source>关闭主面板时：</source>
        <translation>When the main window is closed:</translation>
    </message>
    <message>
        <source>最小化程序</source>
        <translation>Minimize to the tray</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <source>记住我的选择</source>
        <translation>Remember my choice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DlgFlow</name>
    <message>
        <source>岚音语音聊天录音软件</source>
        <translation>Sonaverk Voice Chat Recorder</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>DlgItemdel</name>
    <message>
        <source>删除提醒</source>
        <translation>Remove Recording</translation>
    </message>
    <message>
        <source>是否在列表移除该文件?</source>
        <translation>Remove this file from the list?</translation>
    </message>
    <message>
        <source>删除本地文件</source>
        <translation>Also delete the file on disk</translation>
    </message>
    <message>
        <source>分轨文件（麦克风、系统声音）将一并删除</source>
        <translation>Its track files (mic, system) go too</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DlgOther</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>通话</source>
        <translation>Calls</translation>
    </message>
    <message>
        <source>麦克风设备：</source>
        <translation>Microphone:</translation>
    </message>
    <message>
        <source>是否显示悬浮窗:</source>
        <translation>Show the floating window:</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>录制时是否显示悬浮窗:</source>
        <translation>Show it while recording:</translation>
    </message>
    <message>
        <source>每隔</source>
        <translation>Start a new file every</translation>
    </message>
    <message>
        <source>分钟保存文件</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>开始 / 停止录制:</source>
        <translation>Start / stop recording:</translation>
    </message>
    <message>
        <source>暂停 / 恢复录制:</source>
        <translation>Pause / resume recording:</translation>
    </message>
    <message>
        <source>显示 / 隐藏悬浮窗:</source>
        <translation>Show / hide the floating window:</translation>
    </message>
    <message>
        <source>开机时自动启动软件</source>
        <translation>Start automatically when I log in</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>添加标记:</source>
        <translation>Add a mark:</translation>
    </message>
</context>
<context>
    <name>DlgTask</name>
    <message>
        <source>创建任务</source>
        <translation>New Task</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>任务名称：</source>
        <translation>Task name:</translation>
    </message>
    <message>
        <source>Task_1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>录制声源：</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>执行方式：</source>
        <translation>Runs:</translation>
    </message>
    <message>
        <source>定时</source>
        <translation>Once</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>比特率：</source>
        <translation>Bitrate:</translation>
    </message>
    <message>
        <source>执行日期：</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>录制声道：</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>开始时间：</source>
        <translation>Start time:</translation>
    </message>
    <message>
        <source>edit_start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>采样率：</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>录制时长：</source>
        <translation>Duration:</translation>
    </message>
    <message>
        <source>00:10:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edit_length</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DlgTip</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>DlgTriList</name>
    <message>
        <source>任务列表</source>
        <translation>Scheduled Tasks</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>HotKeyStore</name>
    <message>
        <source>开始/停止录制热键 </source>
        <translation>Start/stop recording hotkey. </translation>
    </message>
    <message>
        <source>暂停/恢复录制热键 </source>
        <translation>Pause/resume recording hotkey. </translation>
    </message>
    <message>
        <source>显示/隐藏录制热键 </source>
        <translation>Show/hide floating window hotkey. </translation>
    </message>
    <message>
        <source>添加标记热键 </source>
        <translation>Add-mark hotkey </translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>软件教程</source>
        <translation>Tutorial</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于我们</source>
        <translation>About</translation>
    </message>
    <message>
        <source>任务列表</source>
        <translation>Scheduled Tasks</translation>
    </message>
</context>
<context>
    <name>MainWnd</name>
    <message>
        <source>岚音语音聊天录音软件</source>
        <translation>Sonaverk Voice Chat Recorder</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>时长：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>00:00:00</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>麦克风声音：</source>
        <translation>Microphone:</translation>
    </message>
    <message>
        <source>麦克风静音</source>
        <translation>Mute the microphone</translation>
    </message>
    <message>
        <source>系统声音：</source>
        <translation>System sound:</translation>
    </message>
    <message>
        <source>系统声音静音</source>
        <translation>Mute the system sound</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>录音文件信息（ID3）</source>
        <translation>Recording tags (ID3)</translation>
    </message>
    <message>
        <source>标    题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>艺术家</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>年    份</source>
        <translation>Year</translation>
    </message>
    <message>
        <source>流派</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>录音设置</source>
        <translation>Recording settings</translation>
    </message>
    <message>
        <source>录制声源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>系统声音</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>麦克风和系统声音</source>
        <translation>Microphone and system sound</translation>
    </message>
    <message>
        <source>录制格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>MP3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WAV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OGG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FLAC</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M4A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AC3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WMA</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比特率</source>
        <translation>Bitrate</translation>
    </message>
    <message>
        <source>64kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>128kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>192kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>256kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>320kbps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>录制声道</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>立体声</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>采样率</source>
        <translation>Sampling</translation>
    </message>
    <message>
        <source>8000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>11025Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>22050Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>32000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>44100Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>47250Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>48000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>96000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>192000Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输出目录</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>选择输出目录</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>打开输出目录</source>
        <translation>Open the output folder</translation>
    </message>
    <message>
        <source>创建任务</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>更多设置</source>
        <translation>More settings</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>在线客服</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>版本：v4.3.3</source>
        <translation>Version: v4.3.3</translation>
    </message>
    <message>
        <source>标记</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>在当前录制时间添加标记</source>
        <translation>Mark the moment reached in the recording</translation>
    </message>
</context>
<context>
    <name>PlayerPanel</name>
    <message>
        <source>正在生成通话图…</source>
        <translation>Drawing the call…</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>麦克风 %1 · 系统声音 %2</source>
        <translation>Microphone %1 · System sound %2</translation>
    </message>
</context>
<context>
    <name>PlayerPresenter</name>
    <message>
        <source>无法读取该录音：%1</source>
        <translation>This recording cannot be read: %1</translation>
    </message>
    <message>
        <source>找不到音频文件！</source>
        <translation>The audio file cannot be found.</translation>
    </message>
</context>
<context>
    <name>PortalShortcuts</name>
    <message>
        <source>开始/停止录制</source>
        <translation>Start/stop recording</translation>
    </message>
    <message>
        <source>暂停/恢复录制</source>
        <translation>Pause/resume recording</translation>
    </message>
    <message>
        <source>显示/隐藏悬浮窗</source>
        <translation>Show/hide the floating window</translation>
    </message>
    <message>
        <source>添加标记</source>
        <translation>Add a mark</translation>
    </message>
</context>
<context>
    <name>RecordingController</name>
    <message>
        <source>录制成功！</source>
        <translation>Recording saved!</translation>
    </message>
    <message>
        <source>播放过程中无法录制！</source>
        <translation>Cannot record while a file is playing.</translation>
    </message>
    <message>
        <source>找不到麦克风设备！</source>
        <translation>No microphone found!</translation>
    </message>
    <message>
        <source>请尝试更换录制声源或联系客服!</source>
        <translation>Try another recording source or contact support.</translation>
    </message>
    <message>
        <source>找不到扬声器设备！</source>
        <translation>No speaker found!</translation>
    </message>
    <message>
        <source>初始化失败，请联系客服！</source>
        <translation>Could not initialise the recording. Please contact support.</translation>
    </message>
    <message>
        <source>启动失败，请联系客服！</source>
        <translation>Could not start the recording. Please contact support.</translation>
    </message>
    <message>
        <source>磁盘空间不足，录制结束！</source>
        <translation>The disk is full. The recording has stopped.</translation>
    </message>
    <message>
        <source>录制过程中无法播放！</source>
        <translation>Cannot play while recording.</translation>
    </message>
    <message>
        <source>找不到音频文件！</source>
        <translation>The audio file cannot be found.</translation>
    </message>
</context>
<context>
    <name>RecordingDelegate</name>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>停止播放</source>
        <translation>Stop playing</translation>
    </message>
    <message>
        <source>开始播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>RecordingFailureText</name>
    <message>
        <source>磁盘空间不足，录制结束！</source>
        <translation>Not enough disk space; the recording has ended!</translation>
    </message>
    <message>
        <source>录音文件写入失败，录制结束！</source>
        <translation>The recording file could not be written; the recording has ended!</translation>
    </message>
    <message>
        <source>没有写入导出文件夹的权限。</source>
        <translation>There is no permission to write to the export folder.</translation>
    </message>
    <message>
        <source>文件太大，超出了导出文件夹所在文件系统的上限。</source>
        <translation>The file is larger than the file system of the export folder allows.</translation>
    </message>
    <message>
        <source>导出文件夹已不存在。</source>
        <translation>The export folder no longer exists.</translation>
    </message>
    <message>
        <source>写入导出文件夹时出错。</source>
        <translation>An error occurred while writing to the export folder.</translation>
    </message>
    <message>
        <source>导出文件夹不存在：%1</source>
        <translation>The export folder does not exist: %1</translation>
    </message>
    <message>
        <source>没有写入导出文件夹的权限：%1</source>
        <translation>There is no permission to write to the export folder: %1</translation>
    </message>
    <message>
        <source>导出文件夹所在磁盘空间不足：%1</source>
        <translation>Not enough space on the disk of the export folder: %1</translation>
    </message>
    <message>
        <source>无法在导出文件夹中创建文件：%1</source>
        <translation>A file cannot be created in the export folder: %1</translation>
    </message>
</context>
<context>
    <name>SCallChoices</name>
    <message>
        <source>录音时一方无声音时提醒</source>
        <translation>Tell me when one side of a recording is silent</translation>
    </message>
    <message>
        <source>麦克风或系统声音 20 秒没有声音，或麦克风被静音时，发出通知并在时长旁标出</source>
        <translation>When the microphone or the system sound is silent for 20 s, or the microphone is muted, a notification tells you and a mark shows beside the time</translation>
    </message>
    <message>
        <source>检测到通话时</source>
        <translation>When a call is detected</translation>
    </message>
    <message>
        <source>不做任何事</source>
        <translation>Do nothing</translation>
    </message>
    <message>
        <source>提醒我录音</source>
        <translation>Remind me to record</translation>
    </message>
    <message>
        <source>自动录音</source>
        <translation>Record automatically</translation>
    </message>
    <message>
        <source>不当作通话的程序：</source>
        <translation>Programs never taken for a call:</translation>
    </message>
    <message>
        <source>程序名，用 ; 分隔</source>
        <translation>Program names, separated by ;</translation>
    </message>
    <message>
        <source>一直占用麦克风的程序（填进程名）不会被当作通话</source>
        <translation>Programs that keep the microphone open (by process name) are never taken for a call</translation>
    </message>
</context>
<context>
    <name>SDlgFlow</name>
    <message>
        <source>麦克风已静音或无声音</source>
        <translation>The microphone is muted or silent</translation>
    </message>
    <message>
        <source>系统声音无声音</source>
        <translation>No system sound</translation>
    </message>
</context>
<context>
    <name>SDlgOther</name>
    <message>
        <source>分轨保存（麦克风、系统声音各存一个文件）</source>
        <translation>Separate tracks (mic and system, a file each)</translation>
    </message>
    <message>
        <source>双声道分离（左：麦克风，右：系统声音）</source>
        <translation>Stereo split (left: mic, right: system sound)</translation>
    </message>
    <message>
        <source>消除扬声器回声</source>
        <translation>Remove echo</translation>
    </message>
    <message>
        <source>平衡双方音量</source>
        <translation>Level both sides</translation>
    </message>
    <message>
        <source>降低背景噪音</source>
        <translation>Reduce noise</translation>
    </message>
    <message>
        <source>此热键已被其他程序占用，请更换</source>
        <translation>Another program holds this hotkey; choose another</translation>
    </message>
    <message>
        <source>全局快捷键由桌面系统分配（桌面门户），请在系统设置中更改按键。</source>
        <translation>The desktop assigns the global shortcuts (desktop portal); change the keys in the system settings.</translation>
    </message>
    <message>
        <source>全局快捷键通过 X11 注册。</source>
        <translation>Global shortcuts are registered through X11.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请输入大于0的分钟数！</source>
        <translation>Enter a number of minutes above 0!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>SDlgTask</name>
    <message>
        <source>无可用设置</source>
        <translation>No setting available</translation>
    </message>
    <message>
        <source>立体声</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>单声道</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>创建失败！</source>
        <translation>The task could not be created!</translation>
    </message>
    <message>
        <source>开始时间与其他任务时间冲突!</source>
        <translation>Its start time clashes with another task.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SShellNotifyIcon</name>
    <message>
        <source>岚音语音聊天录音软件</source>
        <translation>Sonaverk Voice Chat Recorder</translation>
    </message>
</context>
<context>
    <name>TaskList</name>
    <message>
        <source>任务名称</source>
        <translation>Task name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>录制模式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
</context>
<context>
    <name>TaskListItem</name>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>_skin.btn_shanchu</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TaskRemoval</name>
    <message>
        <source>提醒</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>是否在列表中删除该计划任务？</source>
        <translation>Remove this scheduled task from the list?</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TaskText</name>
    <message>
        <source>未执行</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>执行中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>有冲突</source>
        <translation>Conflict</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>麦克风</source>
        <translation>Microphone</translation>
    </message>
    <message>
        <source>系统声音</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>麦克风和系统声音</source>
        <translation>Mic and system sound</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Every day</translation>
    </message>
</context>
<context>
    <name>TrayIconMenu</name>
    <message>
        <source>隐藏悬浮球</source>
        <translation>Hide the floating window</translation>
    </message>
    <message>
        <source>打开主界面</source>
        <translation>Open the main window</translation>
    </message>
    <message>
        <source>退出主程序</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>添加标记</source>
        <translation>Add a mark</translation>
    </message>
</context>
<context>
    <name>VirtualKey</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
</context>
</TS>
